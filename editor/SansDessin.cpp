#include "SansDessin.h"

SansDessin sansDessin;
