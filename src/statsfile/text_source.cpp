#include "statsfile/text_source.h"

#include <algorithm>
#include <memory>
#include <string>

namespace torvane {

size_t TextBound::feed(ConstBytes bytes) {
  if (passed_ != TextLimit::None) return 0;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t within = bytes.size();
  size_t firstLineFeed = text.find('\n');
  if (firstLineFeed == std::string_view::npos) {
    if (line_ + bytes.size() > limits_.lineBytes) {
      within = limits_.lineBytes - line_;
      passed_ = TextLimit::LineTooLong;
    }
    line_ += within;
  } else {
    // Every line of the block, the first one continuing the last block's.
    size_t lineStart = 0;
    for (size_t lineFeed = firstLineFeed; lineFeed != std::string_view::npos;
         lineFeed = text.find('\n', lineStart)) {
      if (line_ + (lineFeed - lineStart) > limits_.lineBytes) {
        within = lineStart + (limits_.lineBytes - line_);
        passed_ = TextLimit::LineTooLong;
        break;
      }
      line_ = 0;
      lineStart = lineFeed + 1;
    }
    if (passed_ == TextLimit::None) {
      size_t tail = bytes.size() - lineStart;
      if (tail > limits_.lineBytes) {
        within = lineStart + limits_.lineBytes;
        passed_ = TextLimit::LineTooLong;
      }
      line_ = std::min(tail, limits_.lineBytes);
    }
  }
  if (total_ + within > limits_.fileBytes) {
    within = limits_.fileBytes - total_;
    passed_ = TextLimit::FileTooLarge;
  }
  total_ += within;
  return within;
}

void readBoundedText(InputFile& file, BoundedText& text, const TextLimits& limits) {
  TextBound bound(limits);
  bound.feed({reinterpret_cast<const uint8_t*>(text.bytes.data()), text.bytes.size()});
  std::unique_ptr<uint8_t[]> block(new uint8_t[TextSource::kBlockSize]);  // not zeroed
  while (bound.passed() == TextLimit::None) {
    size_t got = readSome(file, block.get(), TextSource::kBlockSize, text.failed);
    bound.feed({block.get(), got});
    // The block that passed a limit is kept whole, so that the bytes show it
    // to a reader that checks them against the same limits.
    text.bytes.append(reinterpret_cast<const char*>(block.get()), got);
    if (got == 0 || text.failed) break;
  }
  text.limit = bound.passed();
}

TextSource::TextSource(ConstBytes text, MemoryEnd end, Lookahead lookahead,
                       const TextLimits& limits)
    : next_(text.data()),
      limit_(text.data() + text.size()),
      start_(text.data()),
      base_(text.data()),
      blockBase_(text.data()),
      bound_(limits),
      lookahead_(lookahead),
      endsInError_(end == MemoryEnd::ReadError) {
  // Text in memory is read only up to where a limit is passed, as a file is.
  limit_ = next_ + bound_.feed(text);
}

TextSource::TextSource(const DecodedText& decoded, MemoryEnd end, const TextLimits& limits)
    : TextSource({reinterpret_cast<const uint8_t*>(decoded.text.data()), decoded.text.size()},
                 end, Lookahead::Block, limits) {
  unmappable_ = decoded.unmappable;
}

const UnmappableCharacter* TextSource::unmappableSince(size_t start) const {
  auto first = std::lower_bound(
      unmappable_.begin(), unmappable_.end(), start,
      [](const UnmappableCharacter& character, size_t at) { return character.at < at; });
  if (first == unmappable_.end() || first->at >= position()) return nullptr;
  return &*first;
}

TextSource::TextSource(InputFile& file, Lookahead lookahead, const TextLimits& limits)
    : bound_(limits), file_(&file), lookahead_(lookahead) {
  next_ = block_.data();
  limit_ = block_.data();
  base_ = block_.data();
  blockBase_ = block_.data();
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
    failed_ = endsInError_ || bound_.passed() != TextLimit::None;
    return false;
  }
  size_t kept = 0;
  if (limit_ > block_.data()) {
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
  size_t within = bound_.feed({block_.data() + kept, got});
  if (within < got) {
    // Nothing past the limit is read, and the text ends as in a read error.
    failed_ = true;
    finished_ = true;
    got = within;
  }
  if (got == 0) {
    finished_ = true;
    return false;
  }
  blockPosition_ += static_cast<size_t>(limit_ - blockBase_);
  next_ = block_.data() + kept;
  blockBase_ = next_;
  limit_ = next_ + got;
  return true;
}

}  // namespace torvane
