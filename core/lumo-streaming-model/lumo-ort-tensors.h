#pragma once

// Small helpers of the streaming model for ONNX Runtime values: status checks that log in the
// library's form at the caller's location, an owner of a run's values, and the checks of every
// output against the size the configuration expects before a value is copied.

#include <onnxruntime_c_api.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Logs "ORT Error: <message>" at the given location and releases `status`; true when `status`
// is null (success).
bool lumo_ort_ok(const OrtApi *api, OrtStatus *status, const char *file, int line, const char *function);
#define LUMO_ORT_OK(api, expression) lumo_ort_ok((api), (expression), __FILE__, __LINE__, __func__)

// Releases its values when it goes out of scope; null entries are skipped.
class OrtValues {
public:
    OrtValues(const OrtApi *api, size_t count) : api_(api), values_(count, nullptr) {}
    ~OrtValues() { release(); }
    OrtValues(const OrtValues &) = delete;
    OrtValues &operator=(const OrtValues &) = delete;

    OrtValue **data() { return values_.data(); }
    const OrtValue *const *inputs() const { return values_.data(); }
    OrtValue *&operator[](size_t index) { return values_[index]; }
    size_t size() const { return values_.size(); }
    void release();

private:
    const OrtApi *api_;
    std::vector<OrtValue *> values_;
};

// The element type, dimensions and element count of a tensor value ONNX Runtime returned, and
// its data. `count` is what ONNX Runtime says the tensor holds: no read goes past it.
struct LumoTensor {
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    std::vector<int64_t> dims;
    size_t count = 0;
    void *data = nullptr;

    const float *floats() const { return static_cast<const float *>(data); }
    const int64_t *int64s() const { return static_cast<const int64_t *>(data); }
    int64_t dim(size_t index) const { return index < dims.size() ? dims[index] : -1; }
};

// Reads `value` into `tensor`; false (logged as "ORT Error: ...") when ONNX Runtime fails.
bool lumo_read_tensor(const OrtApi *api, OrtValue *value, LumoTensor *tensor, const char *file, int line,
                      const char *function);
#define LUMO_READ_TENSOR(api, value, tensor) lumo_read_tensor((api), (value), (tensor), __FILE__, __LINE__, __func__)

// Checks that output `name` holds `type` elements, exactly `count` of them; otherwise logs
// "Model output <name> holds <n> values of type <t>, expected <count> of type <type>" and
// returns false.
bool lumo_expect_tensor(const LumoTensor &tensor, const char *name, ONNXTensorElementDataType type, size_t count,
                        const char *file, int line, const char *function);
#define LUMO_EXPECT_TENSOR(tensor, name, type, count)                                                                  \
    lumo_expect_tensor((tensor), (name), (type), (count), __FILE__, __LINE__, __func__)

// "[d0, d1, ...]": the dimensions as the log lines write them.
std::string lumo_shape_text(const std::vector<int64_t> &dims);

// The product of `factors`, or false when one is negative or the product does not fit size_t.
bool lumo_checked_count(std::initializer_list<int64_t> factors, size_t *count);
