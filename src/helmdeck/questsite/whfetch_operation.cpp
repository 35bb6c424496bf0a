/*
 * Packs a quest-site request into type-erased operation arguments and builds the descriptor that
 * shows and runs its collection. Both callbacks cast the input back to WhFetchRequest, so
 * arguments should come from whfetch_args. The start line and the first progress report use the
 * same text function and therefore agree.
 */
#include "helmdeck/questsite/whfetch_operation.hpp"

#include "helmdeck/frame/translation.hpp"

namespace helmdeck {

OperationArgs whfetch_args(WhFetchRequest request) {
    OperationArgs args;
    args.input = std::move(request);
    return args;
}

std::string whfetch_progress_text(const WhFetchRequest& request) {
    const bool parse = request.html || request.text;
    return (parse ? "wowhead: parse qid " : "wowhead: quest ") + std::to_string(request.qid);
}

OperationDescriptor whfetch_operation(std::function<TooltipFetcher()> fetcher) {
    OperationDescriptor d;
    d.name = "whfetch";
    d.start_text = [](const Translator& tr, const OperationArgs& args) {
        const auto* request = std::any_cast<WhFetchRequest>(&args.input);
        // Input of another type gives a null pointer from any_cast, so the line falls back to the
        // bare site name.
        const std::string line = request ? whfetch_progress_text(*request) : std::string("wowhead");
        return OperationStartText{tr.tr("qe.whi.title"), tr.tr("qe.whi.fetching"), line};
    };
    d.launch = [fetcher](OperationHost&, const OperationArgs& args) -> std::optional<OperationLaunch> {
        const auto* request = std::any_cast<WhFetchRequest>(&args.input);
        if (!request || !fetcher) return std::nullopt;
        // Taken on the window thread; the work holds its own copy.
        TooltipFetcher fetch = fetcher();
        // The request is copied because args is only borrowed for this call, while the work runs
        // later on the runner.
        return OperationLaunch{[fetch = std::move(fetch), request = *request](OperationRunner& runner) -> std::any {
                                   runner.progress(whfetch_progress_text(request));
                                   return gather(request.qid, fetch, request.html, request.text);
                               },
                               {}};
    };
    // The import dialog that started it receives the value (HelmdeckApp::receive_results).
    return d;
}

}  // namespace helmdeck
