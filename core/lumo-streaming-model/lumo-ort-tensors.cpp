/*
 * Turns ONNX Runtime statuses and output values into plain bools and a LumoTensor. The fallible
 * calls go through lumo_ort_ok, which consumes the status, so they can be chained with && and stop
 * at the first failure. lumo_read_tensor fills in type, shape, count and a data pointer borrowed
 * from the OrtValue, valid only while that value lives; lumo_expect_tensor then compares the
 * result with what the caller expects.
 */
#include "lumo-ort-tensors.h"

#include "debug-utils.h"

bool lumo_ort_ok(const OrtApi *api, OrtStatus *status, const char *file, int line, const char *function)
{
    if (!status)
        return true;
    // The message belongs to the status, so it has to be logged before the release.
    lumo_log(file, line, function, "ORT Error: %s", api->GetErrorMessage(status));
    api->ReleaseStatus(status);
    return false;
}

void OrtValues::release()
{
    for (auto &value : values_) {
        if (value)
            api_->ReleaseValue(value);
        // Nulling the entry lets the destructor run after an explicit release without freeing
        // twice.
        value = nullptr;
    }
}

bool lumo_read_tensor(const OrtApi *api, OrtValue *value, LumoTensor *tensor, const char *file, int line,
                      const char *function)
{
    *tensor = LumoTensor{};
    if (!value) {
        lumo_log(file, line, function, "ORT Error: %s", "missing output value");
        return false;
    }
    OrtTensorTypeAndShapeInfo *info = nullptr;
    if (!lumo_ort_ok(api, api->GetTensorTypeAndShape(value, &info), file, line, function))
        return false;
    size_t rank = 0;
    bool ok = lumo_ort_ok(api, api->GetTensorElementType(info, &tensor->type), file, line, function) &&
              lumo_ort_ok(api, api->GetDimensionsCount(info, &rank), file, line, function);
    if (ok) {
        tensor->dims.assign(rank, 0);
        ok = lumo_ort_ok(api, api->GetDimensions(info, tensor->dims.data(), rank), file, line, function) &&
             lumo_ort_ok(api, api->GetTensorShapeElementCount(info, &tensor->count), file, line, function);
    }
    // Reached whether or not the queries succeeded, so the info object is freed on both paths.
    api->ReleaseTensorTypeAndShapeInfo(info);
    // An empty tensor keeps a null data pointer, which lumo_expect_tensor accepts for a count of
    // 0.
    if (ok && tensor->count > 0)
        ok = lumo_ort_ok(api, api->GetTensorMutableData(value, &tensor->data), file, line, function);
    return ok;
}

bool lumo_expect_tensor(const LumoTensor &tensor, const char *name, ONNXTensorElementDataType type, size_t count,
                        const char *file, int line, const char *function)
{
    if (tensor.type == type && tensor.count == count && (count == 0 || tensor.data))
        return true;
    lumo_log(file, line, function, "Model output %s holds %zu values of type %d, expected %zu of type %d", name,
             tensor.count, static_cast<int>(tensor.type), count, static_cast<int>(type));
    return false;
}

bool lumo_checked_count(std::initializer_list<int64_t> factors, size_t *count)
{
    // Starting at 1 gives an empty list the product 1; on failure *count stays untouched.
    size_t product = 1;
    for (const auto factor : factors) {
        if (factor < 0 || __builtin_mul_overflow(product, static_cast<uint64_t>(factor), &product))
            return false;
    }
    *count = product;
    return true;
}

std::string lumo_shape_text(const std::vector<int64_t> &dims)
{
    std::string text = "[";
    for (size_t i = 0; i < dims.size(); ++i)
        text += (i ? ", " : "") + std::to_string(dims[i]);
    return text + "]";
}
