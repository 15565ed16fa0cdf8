// Collects what Qt prints (warnings, criticals, debug lines) while the object lives, so that a test can
// fail on any of them; the offscreen plugin's notes on features it lacks say nothing about the program.
#pragma once

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

namespace testsupport {

class QtWarnings {
  public:
    QtWarnings() {
        current() = this;
        previous_ = qInstallMessageHandler(&QtWarnings::handle);
    }
    ~QtWarnings() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    // The first lines and how many there were, for a failure message.
    std::string summary() const {
        std::string s = std::to_string(lines_.size()) + " Qt message(s)";
        for (size_t i = 0; i < lines_.size() && i < 3; ++i) s += "\n  " + lines_[i];
        return s;
    }
    void clear() { lines_.clear(); }

  private:
    static QtWarnings*& current() {
        static QtWarnings* w = nullptr;
        return w;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& msg) {
        if (msg.contains(QLatin1String("This plugin does not support"))) return;
        if (QtWarnings* w = current()) w->lines_.push_back(msg.toStdString());
    }
    QtMessageHandler previous_ = nullptr;
    std::vector<std::string> lines_;
};

}  // namespace testsupport
