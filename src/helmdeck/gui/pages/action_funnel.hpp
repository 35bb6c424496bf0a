#pragma once
// The one way the window runs an action that may fail: a button command, a
// slot, a timer callback, a page refresh. A failure of any kind (a standard
// exception or anything else thrown) is caught, written to the run log as
// "where: TypeName: message" and shown to the user; it never crosses the
// event loop.
//
// Widgets that run callbacks of a page (buttons, tables) find their outlet
// by walking up from themselves to the nearest `FailureReporter` (every page
// is one); a widget outside any reporter falls back to the application's
// own outlet (`FunnelApplication`, set once the window is up) and, without
// that, to the program's standard error.

#include <cstddef>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <QPointer>
#include <QString>
#include <QWidget>

namespace helmdeck {

class Dialogs;

// Where the failure of an action is told.
struct FailureOutlet {
    // Appends a line to the run log.
    std::function<void(const std::string& line)> log;
    // The error box: its heading, and the widget it opens over.
    Dialogs* dialogs = nullptr;
    QString title;
    QPointer<QWidget> owner;
    // Shows the failure's text in the caller's own place (a status line)
    // instead of the error box.
    std::function<void(const QString& text)> show;
};

// "TypeName: message" of the exception being handled (call inside a catch);
// anything not derived from std::exception reads "Exception: unknown error".
std::string describe_current_failure();

// Tells a failure: logs "where: text" and shows `text`. A failing log or
// box is swallowed (written to standard error).
void report_failure(const FailureOutlet& outlet, const std::string& where, const std::string& text) noexcept;

// Runs `action`; a failure is reported through `outlet` and goes no further.
// True when the action completed.
bool run_action(const FailureOutlet& outlet, const std::string& where, const std::function<void()>& action) noexcept;

// What reports the failures of actions run inside it (pages, dialogs with
// their own log).
class FailureReporter {
public:
    virtual FailureOutlet failure_outlet() = 0;

protected:
    ~FailureReporter() = default;
};

// The outlet of the nearest reporter from `widget` up; else the
// application's; else one that writes to standard error only.
FailureOutlet outlet_for(QWidget* widget);

// Runs an action of `widget` through the outlet that outlet_for() finds.
bool run_widget_action(QWidget* widget, const std::string& where, const std::function<void()>& action) noexcept;

namespace funnel_detail {

template <typename F, typename Tuple, std::size_t... I>
constexpr bool takes_leading(std::index_sequence<I...>) {
    return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>&...>;
}

template <typename F, typename Tuple, std::size_t... I>
void call_leading(F& f, Tuple& args, std::index_sequence<I...>) {
    f(std::get<I>(args)...);
}

template <std::size_t N, typename F, typename Tuple>
void call_longest(F& f, Tuple& args) {
    if constexpr (takes_leading<F, Tuple>(std::make_index_sequence<N>{}))
        call_leading(f, args, std::make_index_sequence<N>{});
    else if constexpr (N > 0)
        call_longest<N - 1>(f, args);
    else
        static_assert(N > 0, "the action takes none of the leading arguments");
}

}  // namespace funnel_detail

// Calls `f` with as many of the leading `args` as it takes, as a slot
// connected to a signal receives them.
template <typename F, typename... Args>
void call_with_leading(F& f, Args&&... args) {
    auto tuple = std::forward_as_tuple(std::forward<Args>(args)...);
    funnel_detail::call_longest<sizeof...(Args)>(f, tuple);
}

// A callable (a slot, a timer callback) that runs `action` with its
// arguments through run_widget_action(); `widget` must outlive it (make it
// the connection's context).
template <typename F>
auto widget_action(QWidget* widget, std::string where, F action) {
    return [widget, where = std::move(where), action = std::move(action)](auto&&... args) mutable {
        run_widget_action(widget, where, [&] { call_with_leading(action, std::forward<decltype(args)>(args)...); });
    };
}

}  // namespace helmdeck
