#include "pictures/data_file.h"
