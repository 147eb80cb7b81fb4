#include "model/data.hpp"
