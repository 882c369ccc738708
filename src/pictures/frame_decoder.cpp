#include "pictures/frame_decoder.h"
