// Writing HTML: a buffered sink and escaping of text from the table.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace report {

// Collects the page; with a file it passes the text on in large pieces, so that a big table's report never
// sits in memory whole. Writers put their bytes straight into the buffer (room, then advance), so that no
// piece of the page goes through a string of its own.
class Html {
  public:
    explicit Html(std::FILE* file = nullptr) : file_(file) { buf_.resize(file ? kChunk + kSlack : kSlack); }
    ~Html() { flush(); }
    Html(const Html&) = delete;
    Html& operator=(const Html&) = delete;

    // Space for n more bytes at the returned pointer; advance by what was written.
    char* room(size_t n) {
        if (size_ + n > buf_.size()) grow(n);
        return buf_.data() + size_;
    }
    void advance(size_t n) {
        size_ += n;
        if (file_ && size_ >= kChunk) flush();
    }
    Html& operator<<(std::string_view s) {
        std::memcpy(room(s.size()), s.data(), s.size());
        advance(s.size());
        return *this;
    }
    Html& operator<<(char c) {
        *room(1) = c;
        ++size_;
        return *this;
    }
    // A large piece of page, passed to the file as it is where there is one.
    void put(std::string_view s);
    // Text with &, <, >, " and ' escaped.
    Html& text(std::string_view s);
    // False when writing the file failed at any point.
    bool flush();
    // What has not gone to a file: the whole page when there is none.
    const std::string& str() const {
        buf_.resize(size_);
        return buf_;
    }
    std::string_view view() const { return {buf_.data(), size_}; }
    // Forgets what has not gone to a file, keeping the room.
    void clear() { size_ = 0; }

  private:
    static constexpr size_t kChunk = size_t{1} << 20;
    static constexpr size_t kSlack = size_t{1} << 12;
    void grow(size_t n);
    std::FILE* file_;
    mutable std::string buf_;  // its size is the room; size_ bytes of it are the page
    size_t size_ = 0;
    bool ok_ = true;
};

std::string escaped(std::string_view s);

}  // namespace report
