#pragma once
// What the Test Lab page shows without widgets: the validator's findings as
// table rows in the summary's order, the summary line of a validation, and
// the rows of a regression suite run.

#include <string>
#include <vector>

#include "helmdeck/bundlecheck/bundle_validation.hpp"
#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/frame/translation.hpp"

namespace helmdeck {

// severity, profile, band, kind, detail; none without a summary.
std::vector<TableRow> finding_rows(const BundleValidation& validation);

// "tl.summary": the exit code, the route count (0 without a summary), the
// four severity counts, the missing profiles and the report path (a dash
// when none).
std::string validation_line(const Translator& tr, const BundleValidation& validation);

// suite, result, detail of each object of the suite run's `rows`; none when
// the value holds none.
std::vector<TableRow> suite_rows(const Json& value);

}  // namespace helmdeck
