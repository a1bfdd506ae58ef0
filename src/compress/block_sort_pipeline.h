// The block-sorting decoder for the packaging tool, on two threads: while one
// block is walked back through the inverse transform (in many segments at once)
// and its runs expanded on a second thread, the next block's symbols are
// decoded on the caller's.
//
// Lives in a library of its own (vela_compress_pipeline) that only the tool and
// the tests link: the installer stub decodes on one thread, with one stream's
// state at a time.
#pragma once
#include <cstdint>

#include "compress/decode_damage.h"
#include "foundation/byte_stream.h"
#include "foundation/progress.h"

// Decodes a whole stream of unknown length into output, like
// blockSortDecompressToStream, and with the same result: the same bytes, and
// for a damaged stream the same damage (in damage when given, otherwise the
// same fatal report on the caller's thread; what was decoded before the damage
// has been written). threads <= 1 decodes on the calling thread alone;
// more than 2 are not used. progress is called on the calling thread once
// before each block. Memory: two blocks' tables and the walk's buffers
// (about 10 bytes per block byte in all).
uint64_t blockSortDecompressToStream(ByteInput& input, ByteOutput& output, ProgressCallback progress, int threads,
                                     DecodeDamage* damage = nullptr);

// Who takes a block's first inverse-transform step (LinkForward) in the
// pipelined decoder: the decoding thread when the expansion of the block
// before is still busy (Automatic), or, for tests, always or never. The bytes
// are the same either way.
enum class PipelineLinking { Automatic, Always, Never };
void SetPipelineLinking(PipelineLinking linking);
