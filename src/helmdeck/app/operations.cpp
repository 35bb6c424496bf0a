// The hub's background operations: starting, progress, cancel, and the
// routing of finished results to the last results, the run log, the pages
// (or the receiver a dialog registered) and the error dialog; and the
// start-up discovery scan.

#include <iostream>

#include <QLabel>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/value_text.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"

namespace helmdeck {

namespace {

std::string last_line(const std::string& text) {
    // Trailing line breaks go first, or a text ending in one would yield an empty last line.
    // "Traceback\nKeyError: x\r\n" gives "KeyError: x"; a text of line breaks alone gives an empty
    // string.
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    const auto at = t.find_last_of('\n');
    return at == std::string::npos ? t : t.substr(at + 1);
}

}  // namespace

Json failed_check_record(const OpResult& result) {
    // An unset error and an empty one count as the same case: both give ok false and errors with
    // the single text "failed".
    const std::string text = result.error.value_or("");
    return Json{{"ok", false}, {"errors", Json::array({text.empty() ? std::string("failed") : text})}};
}

Json failed_scan_record(const OpResult& result) {
    const std::string text = result.error.value_or("");
    return Json{{"__error__", text.empty() ? std::string("scan failed") : text}};
}

// ---- starting ----

bool HelmdeckApp::start(std::string_view name, const OperationArgs& args) {
    // Checked before launch, so that no set-up is done for an operation the busy runner could not
    // take.
    if (runner_.running()) return false;
    const OperationDescriptor* op = find_operation(operations_, name);
    if (!op || !op->start_text || !op->launch) return false;
    // The set-up may decline by returning nothing. It runs before the status bar and the log are
    // touched, so a declined start changes neither.
    std::optional<OperationLaunch> launch = op->launch(*this, args);
    if (!launch) return false;
    const OperationStartText text = op->start_text(tr_, args);
    status_->set_running(qstr(text.label), qstr(text.detail), std::nullopt, op->cancellable);
    log(text.log_line);
    // The runner has the last word, as launch has run since the first check. On a refusal the
    // status bar returns to idle, and abandon, if given, lets the operation drop what launch
    // prepared.
    if (!runner_.start(op->name, std::move(launch->work))) {
        status_->set_idle();
        if (launch->abandon) launch->abandon();
        return false;
    }
    unrouted_ = op->name;
    return true;
}

bool HelmdeckApp::is_cancellable(std::string_view name) const {
    const OperationDescriptor* op = find_operation(operations_, name);
    return op && op->cancellable;
}

// ---- progress and cancel ----

void HelmdeckApp::op_progress(const std::string& message, std::optional<double> fraction) {
    std::optional<std::string> name = runner_.current_name();
    // If "wdb" has freed the slot but op_done has not run yet, current_name() is empty and
    // unrouted_ still supplies "wdb". After op_done both are empty, so the late label is shown and
    // the progress is not marked cancellable.
    if (!name) name = unrouted_;
    const QString label = name ? qstr(*name) : qtr(tr_, LATE_PROGRESS_LABEL);
    status_->set_running(label, qstr(message), fraction, name && is_cancellable(*name));
    if (name)
        if (const OperationDescriptor* op = find_operation(operations_, *name); op && op->log_progress) log(message);
}

void HelmdeckApp::cancel() {
    const std::optional<std::string> name = runner_.current_name();
    // Only an operation that checks for cancellation is asked to stop: the
    // others would do all their work and still end as cancelled.
    if (!name || !is_cancellable(*name)) return;
    // This only asks the operation to stop; its end still arrives through op_done, which resets
    // the status bar and the unrouted name.
    runner_.cancel();
    status_->detail_label()->setText(QString::fromUtf8("cancelling…"));
}

// ---- completion ----

void HelmdeckApp::op_done(const OpResult& result) {
    // Cleared before routing: a success or failure hook may start a follow-up operation, and
    // start() sets this name again. Clearing it afterwards would wipe the new one.
    unrouted_.reset();
    if (result.ok)
        route_success(result);
    else
        route_failure(result);
    refresh_header();
    refresh_visible();
    emit operation_routed(qstr(result.name), result.ok);
}

void HelmdeckApp::deliver(const std::string& page_id, const OpResult& result, bool success) {
    Page* page = built_page(page_id);
    // A page that is not built gets nothing, and the result is not queued for it.
    if (!page) return;
    auto entry = registry_.find(page_id);
    if (entry == registry_.end()) return;
    const auto& table = success ? entry->second.on_result : entry->second.on_failure;
    auto it = table.find(result.name);
    if (it == table.end() || !it->second) return;
    guarded("handing " + result.name + " to " + page_id, [&] { it->second(*page, result); });
}

void HelmdeckApp::route_success(const OpResult& result) {
    const OperationDescriptor* op = find_operation(operations_, result.name);
    // If the judging throws, guarded reports it and this stays empty, so the result is shown as a
    // plain success.
    std::string partial;
    if (op && op->partial_failure)
        guarded("judging " + result.name, [&] { partial = op->partial_failure(tr_, result); });
    if (partial.empty()) {
        status_->set_done(qstr(result.name + ": done"), true);
    } else {
        status_->set_done(qstr(partial), false);
        log(partial);
    }
    log(result.name + ": finished");
    if (!op) return;
    // Kept before on_success runs, so that hook and the pages can already read it through
    // last_result.
    if (op->keep_result) last_results_[result.name] = result.value;
    if (op->on_success) guarded("after " + result.name, [&] { op->on_success(*this, result); });
    if (hand_to_receiver(result)) return;
    for (const std::string& page : op->result_pages) deliver(page, result, true);
}

bool HelmdeckApp::hand_to_receiver(const OpResult& result) {
    auto it = receivers_.find(result.name);
    if (it == receivers_.end()) return false;
    if (it->second.owner.isNull()) {
        receivers_.erase(it);
        return false;
    }
    // The catch erases by name and not through the iterator, because the receiver may have removed
    // its own entry while it ran, which would leave the iterator invalid.
    try {
        // A copy: the receiver may register again or go while it runs.
        const ResultReceiver receive = it->second.receive;
        receive(result);
    } catch (...) {
        // A receiver that cannot take its result is forgotten.
        receivers_.erase(result.name);
    }
    // True even after a throw, so this result does not go to the pages as well; with the entry
    // gone, the next one does.
    return true;
}

void HelmdeckApp::route_failure(const OpResult& result) {
    const std::string error = result.error.value_or("");
    status_->set_done(qstr(result.name + ": " + error), false);
    log(result.name + ": ERROR — " + error);
    if (result.traceback_text) {
        const std::string line = last_line(*result.traceback_text);
        if (!line.empty()) log(line);
    }
    const OperationDescriptor* op = find_operation(operations_, result.name);
    // Read before the hook and the hand-over below, as either may change the registration. A
    // cancelled operation gets no error dialog, with or without a receiver.
    const bool to_receiver = has_receiver(result.name);
    if (!error.empty() && !result.cancelled && !to_receiver) dialogs_->showerror(qtr(tr_, "app.err_title"), qstr(error));
    if (!op) return;
    if (op->on_failure) guarded("after " + result.name, [&] { op->on_failure(*this, result); });
    if (hand_to_receiver(result)) return;
    for (const std::string& page : op->result_pages) deliver(page, result, false);
}

// ---- last results, receivers, start-up scan ----

const std::any* HelmdeckApp::last_result(std::string_view operation) const {
    auto it = last_results_.find(operation);
    // The pointer leads into the map, and the next kept result of the same operation overwrites
    // the value behind it, so it should not be held across runs.
    return it == last_results_.end() ? nullptr : &it->second;
}

void HelmdeckApp::receive_results(const std::string& operation, QObject* owner, ResultReceiver receiver) {
    // A null owner or an empty receiver is the way to unregister.
    if (!owner || !receiver) {
        receivers_.erase(operation);
        return;
    }
    // There is one receiver per operation: a new one replaces the old, and it stays for later
    // results until it is dropped.
    receivers_[operation] = Receiver{owner, std::move(receiver)};
}

bool HelmdeckApp::has_receiver(std::string_view operation) const {
    auto it = receivers_.find(operation);
    // A dead owner's entry counts as none here but stays in the map; hand_to_receiver removes it.
    return it != receivers_.end() && !it->second.owner.isNull();
}

void HelmdeckApp::startup_discovery_scan() {
    try {
        if (!settings_->get(setting::discovery_autoscan)) return;
        // Both functions may be empty when their service is not built, and calling an empty one
        // would throw, so this check comes before scan_due().
        if (!services_.scan_due || !services_.prepare_candidates) return;
        if (!services_.scan_due() || runner_.running()) return;
        log("Startup: scheduled local source scan (daily throttle)");
        start_prepare_candidates("auto");
    } catch (...) {
        // The start-up scan is a convenience; any failure here is ignored.
    }
}

}  // namespace helmdeck
