#pragma once

/// Everything needed to build and run actions.
#include "action/Action.h"
#include "action/ActionEase.h"
#include "action/ActionInstant.h"
#include "action/ActionInterval.h"
#include "action/ActionManager.h"
#include "action/ActionProgress.h"
