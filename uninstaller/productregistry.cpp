#include "productregistry.h"

ProductRegistry::ProductRegistry() = default;
