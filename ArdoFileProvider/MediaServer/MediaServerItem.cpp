#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
