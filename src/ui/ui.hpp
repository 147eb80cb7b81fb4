// The component layer in one include: element trees, signals, scopes and hooks,
// the renderer and the router. See each header for its short example.
#pragma once

#include "ui/keyed_list.hpp"
#include "ui/node.hpp"
#include "ui/page.hpp"
#include "ui/render.hpp"
#include "ui/scope.hpp"
#include "ui/signal.hpp"
#include "ui/sleep.hpp"
#include "ui/task.hpp"
