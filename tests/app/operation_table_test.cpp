// The hub's table of operations: one descriptor per name, every result page
// a registered page, and the routing rules (kept values, Cancel) that the
// pages rely on.

#include <set>

#include <gtest/gtest.h>

#include "helmdeck/app/operation_table.hpp"
#include "hub_support.hpp"

namespace helmdeck {
namespace {

TEST(OperationTable, NamesAreUniqueAndResultPagesAreRegistered) {
    hubtest::TempDir dir;
    hubtest::Window w(hubtest::workspace_paths(dir.path()), hubtest::quiet_options());
    std::set<std::string> names, kept, cancellable, startable;
    for (const OperationDescriptor& op : w.hub->operations()) {
        EXPECT_TRUE(names.insert(op.name).second) << "twice: " << op.name;
        for (const std::string& page : op.result_pages) EXPECT_TRUE(is_registered_page(page)) << op.name << " -> " << page;
        if (op.keep_result) kept.insert(op.name);
        if (op.cancellable) cancellable.insert(op.name);
        if (op.start_text && op.launch) startable.insert(op.name);
        EXPECT_EQ(find_operation(w.hub->operations(), op.name), &op);
    }
    EXPECT_EQ(kept, (std::set<std::string>{"wdb", "prepare", "rebuild", "validate", "bugs", "release", "locations"}));
    EXPECT_EQ(cancellable, (std::set<std::string>{"wowimport_scan"}));
    EXPECT_EQ(startable, (std::set<std::string>{"wdb", "jobs", "tests", "prepare", "online", "mapextract", "dscheck",
                                                "coverage", "wowimport_scan", "backup"}));
    EXPECT_EQ(find_operation(w.hub->operations(), "no-such-operation"), nullptr);
    // An unknown name or one without a start of its own starts nothing.
    EXPECT_FALSE(w.hub->start("no-such-operation"));
    EXPECT_FALSE(w.hub->start("validate"));
    EXPECT_FALSE(w.hub->runner().running());
}

}  // namespace
}  // namespace helmdeck
