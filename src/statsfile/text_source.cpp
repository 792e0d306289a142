/*
 * Supplies the block refills and the less common paths behind the inline get(). It is called when
 * the current block is used up or a CR was read, and both cases go through nextBlock(), which
 * records the end, and a read error, for good. Text in memory is one single block, so its first
 * refill is its end.
 */
#include "statsfile/text_source.h"

#include <algorithm>

namespace torvane {

TextSource::TextSource(ConstBytes text, MemoryEnd end, Lookahead lookahead)
    : next_(text.data()),
      limit_(text.data() + text.size()),
      start_(text.data()),
      lookahead_(lookahead),
      endsInError_(end == MemoryEnd::ReadError) {}

TextSource::TextSource(const DecodedText& decoded, MemoryEnd end)
    : TextSource({reinterpret_cast<const uint8_t*>(decoded.text.data()), decoded.text.size()},
                 end) {
  // Only a view: `decoded` has to outlive this source.
  unmappable_ = decoded.unmappable;
}

const UnmappableCharacter* TextSource::unmappableSince(size_t start) const {
  auto first = std::lower_bound(
      unmappable_.begin(), unmappable_.end(), start,
      [](const UnmappableCharacter& character, size_t at) { return character.at < at; });
  if (first == unmappable_.end() || first->at >= position()) return nullptr;
  return &*first;
}

TextSource::TextSource(InputFile& file, Lookahead lookahead)
    : file_(&file), lookahead_(lookahead) {
  next_ = block_.data();
  limit_ = block_.data();
}

int TextSource::afterCarriageReturn() {
  if (next_ == limit_ && !nextBlock()) return '\r';
  if (*next_ != '\n') return '\r';
  ++next_;
  return '\n';
}

int TextSource::getFromNextBlock() {
  if (!nextBlock()) return kEnd;
  return get();
}

bool TextSource::nextBlock() {
  if (finished_) return false;
  if (file_ == nullptr) {
    finished_ = true;
    failed_ = endsInError_;
    return false;
  }
  size_t kept = 0;
  if (limit_ > block_.data()) {
    // If a CR ended the old block, afterCarriageReturn() returns it after this refill, and unget()
    // then steps back onto this byte.
    block_[0] = limit_[-1];
    kept = 1;
  }
  bool readFailed = false;
  size_t got = readSome(*file_, block_.data() + kept, kBlockSize, readFailed);
  if (readFailed) {
    // What was read before the error still counts; nothing after it is tried.
    failed_ = true;
    finished_ = true;
  }
  // next_ and limit_ stay put, so the last character can still be put back.
  if (got == 0) {
    finished_ = true;
    return false;
  }
  next_ = block_.data() + kept;
  limit_ = next_ + got;
  return true;
}

}  // namespace torvane
