#include "helmdeck/acceptance/acceptance_job.hpp"

#include "helmdeck/acceptance/acceptance_run.hpp"
#include "helmdeck/frame/paths.hpp"

namespace helmdeck {

JobHandler acceptance_job(const Paths& paths) {
    return [paths](const OrderedJson& payload, const JobLog& log) -> OrderedJson {
        AcceptanceOptions options;
        // A payload value that is not a flag counts as absent.
        if (payload.is_object())
            if (const auto it = payload.find("replan"); it != payload.end() && it->is_boolean())
                options.replan = it->get<bool>();
        return to_json(run_acceptance(paths, log, options));
    };
}

}  // namespace helmdeck
