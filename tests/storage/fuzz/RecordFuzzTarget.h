// The record decoder's fuzz entry, shared by the libFuzzer program and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the bytes as both records; a record that decodes must re-encode to bytes that decode
// to the same record and encode identically again. Aborts when that does not hold.
void FuzzRecordDecoder(const uint8_t* data, size_t size);
