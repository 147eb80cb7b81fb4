// Process-wide cells: APP_DATA, APP_CONFIG, APP_PROJECT.
#pragma once
