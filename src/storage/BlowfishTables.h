// Blowfish's standard initial P-array and S-boxes (box k at words 256*k ... 256*k+255).
#pragma once

#include <cstdint>

extern const uint32_t kBlowfishInitP[18];
extern const uint32_t kBlowfishInitS[1024];
