#pragma once

#include "ReleaseCore/Tools/ToolRunning.hpp"

#include <cstddef>
#include <cstdint>

namespace qm {

/// Gathers one run's two outputs whole and, when a line handler is set, cuts them into lines as they arrive.
/// Used by one thread at a time (the run's poll loop), so it holds no lock; the handler is called from
/// append() and flush() on that thread.
class OutputCollector final {
public:
    explicit OutputCollector(ToolLineHandler onLine) : onLine_(std::move(onLine)) {}

    /// Appends a chunk to the stream's whole output and hands every line it completes to the handler:
    /// the bytes before each line feed, decoded as UTF-8 with replacement (a carriage return stays).
    void append(ToolStream stream, const std::uint8_t* data, std::size_t size);
    /// Hands each stream's unfinished last line, when not empty, to the handler (standard output first).
    void flush();

    Bytes& bytes(ToolStream stream) { return stream == ToolStream::stdout ? stdout_ : stderr_; }

private:
    Bytes& partial(ToolStream stream) { return stream == ToolStream::stdout ? partialOut_ : partialErr_; }

    ToolLineHandler onLine_;
    Bytes stdout_, stderr_;
    Bytes partialOut_, partialErr_;
};

} // namespace qm
