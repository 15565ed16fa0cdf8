// The application object's services that every control relies on: the title, the default error handler
// (a message box captioned with the title) and confirmations. Both boxes can be replaced by tests.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace ui {

class Application {
public:
    static const std::string& Title();
    static void setTitle(std::string title);

    // Shows the message of an exception that left a handler: a box with an OK button captioned Title().
    static void HandleException(const std::exception& e);
    static void ShowError(const std::string& message);
    // Asks a yes/no question (Norwegian buttons "Ja" / "Nei"); true for yes.
    static bool Confirm(const std::string& question);

    // Tests see the messages and answer questions without a modal box. Passing nullptr restores the box.
    using ErrorReporter = std::function<void(const std::string& caption, const std::string& message)>;
    using Confirmer = std::function<bool(const std::string& question)>;
    static void setErrorReporter(ErrorReporter r);
    static void setConfirmer(Confirmer c);
};

// Runs a handler body; an exception that leaves it goes to the default error handler and the program
// carries on. Every slot that runs program code goes through this, since exceptions must not unwind
// through Qt's frames.
template <typename F>
void guarded(F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        Application::HandleException(e);
    } catch (...) {
        Application::HandleException(std::runtime_error("Ukjent feil"));
    }
}

}  // namespace ui
