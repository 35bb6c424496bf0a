/*
 * Builds the descriptor of a cancellable background check. Launching it asks the provider for the
 * service and returns a job; run with a runner, the job hands the service's check two callbacks,
 * one turning step names into progress lines and one turning the runner's cancel signal into a yes
 * or no. The check's result leaves the job as JSON.
 */
#include "helmdeck/datasync/service/check_operation.hpp"

namespace helmdeck {

OperationDescriptor datasync_check_operation(std::function<std::shared_ptr<DataSyncService>()> service) {
    OperationDescriptor d;
    d.name = "dscheck";
    d.start_text = [](const Translator&, const OperationArgs&) {
        return OperationStartText{"Update Database", "checking source\u2026", "Update Database: check started"};
    };
    d.launch = [service = std::move(service)](OperationHost&, const OperationArgs&) -> std::optional<OperationLaunch> {
        // The job's own shared pointer keeps the service alive for as long as the job exists.
        std::shared_ptr<DataSyncService> updates = service();
        return OperationLaunch{[updates](OperationRunner& runner) -> std::any {
                                   // check_cancel() reports by throwing, while the check polls a
                                   // function returning bool; other exceptions than
                                   // OperationCancelled pass through.
                                   const auto cancel_requested = [&runner] {
                                       try {
                                           runner.check_cancel();
                                           return false;
                                       } catch (const OperationCancelled&) {
                                           return true;
                                       }
                                   };
                                   // Refusals come back in the result; only failures that are
                                   // no refusal (a full disk) make the operation fail.
                                   OrderedJson result =
                                       updates->check([&runner](const std::string& step) { runner.progress("datasync: " + step); },
                                                      cancel_requested)
                                           .to_json();
                                   runner.check_cancel();  // a cancelled check ends as cancelled
                                   return result;
                               },
                               {}};
    };
    d.result_pages = {"dbupdate"};
    d.cancellable = true;
    return d;
}

}  // namespace helmdeck
