// Trees' shader switch until the tree renderer owns it.
#include "sky/sky.h"

int treeShaderEnabled = 1;
