// TDataSetRef: a pointer to a dataset that the dataset clears when it is
// destroyed (the dataset keeps a list of the references to it).
#pragma once

namespace zorbel {

class TDataSet;

// A pointer to a dataset that becomes null when the dataset is destroyed:
// what a report printable or controller holds of the dataset it prints, so
// that a layout whose dataset was freed first runs without it instead of
// reading freed memory. Reads and assigns as a TDataSet *. Set it on the
// thread that uses the dataset, never while the dataset is being destroyed.
class TDataSetRef {
public:
    TDataSetRef() = default;
    TDataSetRef(TDataSet *dataSet) { Set(dataSet); }
    TDataSetRef(const TDataSetRef &other) { Set(other.dataSet_); }
    TDataSetRef &operator=(const TDataSetRef &other)
    {
        Set(other.dataSet_);
        return *this;
    }
    TDataSetRef &operator=(TDataSet *dataSet)
    {
        Set(dataSet);
        return *this;
    }
    ~TDataSetRef() { Set(nullptr); }

    TDataSet *Get() const { return dataSet_; }
    operator TDataSet *() const { return dataSet_; }
    TDataSet *operator->() const { return dataSet_; }

private:
    friend class TDataSet;
    void Set(TDataSet *dataSet);
    TDataSet *dataSet_ = nullptr;
};

} // namespace zorbel
