#include "statsfile/text_source.h"

namespace torvane {

TextSource::TextSource(ConstBytes text, MemoryEnd end)
    : data_(text.data()), limit_(text.size()), endsInError_(end == MemoryEnd::ReadError) {}

TextSource::TextSource(InputFile& file) : limit_(0), file_(&file) { data_ = block_.data(); }

int TextSource::afterCarriageReturn() {
  if (next_ == limit_ && !nextBlock()) return '\r';
  if (data_[next_] != '\n') return '\r';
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
  if (limit_ > 0) {
    block_[0] = data_[limit_ - 1];
    kept = 1;
  }
  bool readFailed = false;
  size_t got = readSome(*file_, block_.data() + kept, kBlockSize, readFailed);
  if (readFailed) {
    // What was read before the error still counts; nothing after it is tried.
    failed_ = true;
    finished_ = true;
  }
  if (got == 0) {
    finished_ = true;
    return false;
  }
  data_ = block_.data();
  next_ = kept;
  limit_ = kept + got;
  return true;
}

}  // namespace torvane
