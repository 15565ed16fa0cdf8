// Writing HTML: a buffered sink and escaping of text from the table.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace report {

// Collects the page; with a file it passes the text on in large pieces, so that a big table's report never
// sits in memory whole.
class Html {
  public:
    explicit Html(std::FILE* file = nullptr) : file_(file) {}
    ~Html() { flush(); }
    Html(const Html&) = delete;
    Html& operator=(const Html&) = delete;

    Html& operator<<(std::string_view s) {
        buf_.append(s);
        if (file_ && buf_.size() >= kChunk) flush();
        return *this;
    }
    Html& operator<<(char c) {
        buf_ += c;
        return *this;
    }
    // Text with &, <, >, " and ' escaped.
    Html& text(std::string_view s);
    // False when writing the file failed at any point.
    bool flush();
    // What has not gone to a file: the whole page when there is none.
    const std::string& str() const { return buf_; }

  private:
    static constexpr size_t kChunk = 1 << 20;
    std::FILE* file_;
    std::string buf_;
    bool ok_ = true;
};

std::string escaped(std::string_view s);

}  // namespace report
