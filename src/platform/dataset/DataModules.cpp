// The live data modules' datasets; see DataModules.h.
#include "platform/dataset/DataModules.h"

#include <algorithm>

namespace zorbel {

namespace {
std::vector<const TDataModuleDataSets *> &Modules()
{
    // Built on its first call, so a module constructed during static initialization still finds
    // the list ready.
    static std::vector<const TDataModuleDataSets *> modules;
    return modules;
}
} // namespace

TDataModuleDataSets::TDataModuleDataSets(std::vector<TDataSet *> dataSets) : dataSets_(std::move(dataSets))
{
    Modules().push_back(this);
}

// Taking the pointer out on destruction keeps All from handing out the datasets of a module that
// is gone.
TDataModuleDataSets::~TDataModuleDataSets() { std::erase(Modules(), this); }

std::vector<TDataSet *> TDataModuleDataSets::All()
{
    std::vector<TDataSet *> all;
    for (const TDataModuleDataSets *module : Modules())
        all.insert(all.end(), module->dataSets_.begin(), module->dataSets_.end());
    return all;
}

} // namespace zorbel
