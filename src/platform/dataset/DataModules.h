// The application's data modules: a data module registers the datasets it
// holds while it lives, so that a tool offering datasets by name (the report
// expression builder) finds them beside those of the window it serves.
// Window thread only.
#pragma once

#include <vector>

namespace zorbel {

class TDataSet;

class TDataModuleDataSets {
public:
    explicit TDataModuleDataSets(std::vector<TDataSet *> dataSets);
    ~TDataModuleDataSets();
    TDataModuleDataSets(const TDataModuleDataSets &) = delete;
    TDataModuleDataSets &operator=(const TDataModuleDataSets &) = delete;

    // The datasets of every live data module, modules in the order they came.
    static std::vector<TDataSet *> All();

private:
    std::vector<TDataSet *> dataSets_;
};

} // namespace zorbel
