#include "cells.hpp"
