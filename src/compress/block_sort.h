// The block-sorting codec: streams of the Burrows-Wheeler family that hold every
// package entry and the package directory.
//
// Decoder and encoder live in separate translation units (block_sort_decoder.cpp,
// block_sort_encoder.cpp) and separate libraries (vela_compress_decode,
// vela_compress_encode), so that a program that only reads packages links no
// encoder code.
//
// A damaged stream is handed back to the caller that passes a DecodeDamage
// (compress/decode_damage.h); without one it is a fatal run-time error of the
// module "compress" (foundation/run_time_error.h), which the packaging tool
// turns into an exception.
#pragma once
#include <cstddef>
#include <cstdint>

#include "compress/decode_damage.h"
#include "foundation/byte_stream.h"
#include "foundation/progress.h"

// Decodes one stream from input (positioned at its first header byte) into
// destination, never writing more than capacity bytes: a stream that would
// produce more is damaged. Returns the number of bytes written. A stream whose
// header is not of this format produces nothing and returns 0 without a report.
// progress is called once before each block. On return the input's error and
// end flags are cleared, and for a sound stream it is positioned after the
// stream. For a damaged stream the bytes written before the damage was found
// are counted, and damage, when given, says what was found.
size_t blockSortDecompress(ByteInput& input, uint8_t* destination, size_t capacity, ProgressCallback progress,
                           DecodeDamage* damage = nullptr);

// Decodes a whole stream of unknown length into output. Returns the number of
// bytes written (0 for a header not of this format). An output that refuses a
// write is damage ("EOF!").
uint64_t blockSortDecompressToStream(ByteInput& input, ByteOutput& output, ProgressCallback progress,
                                     DecodeDamage* damage = nullptr);

// Encodes input from its current position to its end as one stream (block size
// 9) written to output at its current position. progress is called while blocks
// are loaded. On return the flags of both streams are cleared.
//
// With threads >= 2 (at most kMaxEncoderThreads are used) blocks are sorted on
// that many threads at once, each block coded in turn as soon as it and the
// blocks before it are ready; the stream is the same byte for byte. progress
// is then called on any of the threads, one call at a time. A fatal report
// raised on another thread reaches the caller's thread when a handler turns
// reports into exceptions. Memory: one block's working space per thread.
inline constexpr int kMaxEncoderThreads = 8;
void blockSortCompress(ByteInput& input, ByteOutput& output, ProgressCallback progress, int threads = 1);
