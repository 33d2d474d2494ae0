#pragma once

// The key rows' button and row are shared with the web editors' key rows; they live with them.
#include "editor/ZMToolbarButton.h"
