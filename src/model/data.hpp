// Shared records of the program.
#pragma once
