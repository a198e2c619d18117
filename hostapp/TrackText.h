// What the track writers share: where their text goes, the track's name, and
// the one way they write a number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hostapp {

struct TrackInfo {
    std::string name; // UTF-8: the vehicle and the trip, e.g. "ПАЗ-3205 - А123ВС77 - рейс 2"
};

// Where a track's text goes.
class TextSink {
public:
    virtual void Append(std::string_view text) = 0;
    // Nothing more will be taken (a failure, or the write was given up): the
    // writers stop making text.
    virtual bool Stopped() const { return false; }

protected:
    ~TextSink() = default;
};

// Text is handed to the sink in pieces of about this size.
constexpr std::size_t kTextChunk = 1 << 16;

// Hands the text made so far to the sink once it holds a chunk, and empties
// it; false when the sink takes no more (the writer stops making text).
inline bool PassFullChunk(TextSink& sink, std::string& out) {
    if (out.size() < kTextChunk) return true;
    sink.Append(out);
    out.clear();
    return !sink.Stopped();
}

// The whole text in memory, for the writers' *Text functions.
class StringSink final : public TextSink {
public:
    void Append(std::string_view text) override { s.append(text); }
    std::string s;
};

// Every number a writer writes goes through here. One that is not finite is
// written as `none`, the format's "no value" for it: a conversion that
// overflows (6e307 m in feet) must not put "inf" into a file that a reader
// takes for a number.
void AppendNumber(std::string& out, double v, int precision, std::string_view none);

} // namespace hostapp
