// File contents for tests: reproducible bytes that tell one file, and a
// shifted copy of one, apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// `size` bytes from a generator started at `seed`; the same arguments give the
// same bytes.
std::string MakeContent(std::size_t size, uint32_t seed = 1);
