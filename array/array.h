#pragma once

// The recognizer's CPU array layer: a small n-dimensional array value and the operations the
// log-mel front end, the Conformer model and the frame scoring use. Every operation runs at
// once on the calling thread (there is no lazy graph; eval() exists so that code which marks
// its evaluation points reads the same either way). Matrix products go through OpenBLAS sgemm
// and real FFTs through KissFFT.
//
// Values: an Array is a shape, an element type and a shared, immutable, contiguous row-major
// buffer. Copying an Array shares the buffer; no operation changes its inputs. Every buffer is
// counted by the memory accounting of memory.h (active, peak and cached bytes, limits).
//
// Failures: an operation that cannot be done (shapes that do not fit, an axis out of range, an
// allocation over the memory limit, an element type an operation does not take) throws
// rv::ArrayError whose what() is the message. Callers that report failures as values catch it
// at their step boundary.
//
// Element types: bool_, uint8, uint32, int32, int64, float16, bfloat16, float32, float64 and
// complex64 (the output of rfft). Floating operations on float16 and bfloat16 compute in 32-bit
// float and round the result back to the input's type. Binary operations promote their
// operands to a common type (promote_types) and broadcast them numpy-style.
//
// Threads: arrays are immutable and may be read from any thread; the memory accounting is
// thread-safe. OpenBLAS uses its own thread pool inside sgemm.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace rv {

class ArrayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Dtype { bool_, uint8, uint32, int32, int64, float16, bfloat16, float32, float64, complex64 };

inline constexpr Dtype bool_ = Dtype::bool_;
inline constexpr Dtype uint8 = Dtype::uint8;
inline constexpr Dtype uint32 = Dtype::uint32;
inline constexpr Dtype int32 = Dtype::int32;
inline constexpr Dtype int64 = Dtype::int64;
inline constexpr Dtype float16 = Dtype::float16;
inline constexpr Dtype bfloat16 = Dtype::bfloat16;
inline constexpr Dtype float32 = Dtype::float32;
inline constexpr Dtype float64 = Dtype::float64;
inline constexpr Dtype complex64 = Dtype::complex64;

// Bytes per element.
std::size_t size_of(Dtype dtype);
// "float32", "bfloat16", ...
const char *dtype_name(Dtype dtype);
bool is_floating(Dtype dtype); // float16, bfloat16, float32, float64
// The type both operands of a binary operation are converted to: the wider floating type when
// either is floating (float16 with bfloat16 gives float32), else the wider integer type;
// complex64 with anything is complex64.
Dtype promote_types(Dtype a, Dtype b);

// 16-bit floating storage types (IEEE half and bfloat16), converted with round to nearest even.
struct float16_t {
    std::uint16_t bits = 0;
};
struct bfloat16_t {
    std::uint16_t bits = 0;
};
float to_float(float16_t value);
float to_float(bfloat16_t value);
float16_t to_float16(float value);
bfloat16_t to_bfloat16(float value);

using Shape = std::vector<std::int64_t>;
using complex64_t = std::complex<float>;

class Buffer;

template <typename T> constexpr Dtype dtype_of();

class Array {
public:
    // An empty float32 array of shape [0].
    Array();
    // A 0-dimensional float32 array.
    Array(float value); // NOLINT(google-explicit-constructor): scalars mix freely with arrays
    // A 0-dimensional array of `dtype` holding `value` converted to it.
    Array(double value, Dtype dtype);
    // An array of `shape` holding `values` (row-major), of the type T maps to (float -> float32,
    // double -> float64, int32_t -> int32, uint32_t -> uint32, int64_t -> int64, uint8_t ->
    // uint8, bool -> bool_, float16_t, bfloat16_t, complex64_t). The element count must match.
    template <typename T> Array(const std::vector<T> &values, Shape shape);
    template <typename T>
    Array(std::initializer_list<T> values, Shape shape) : Array(std::vector<T>(values), std::move(shape))
    {}
    // A one-dimensional array of `values`.
    template <typename T>
    explicit Array(const std::vector<T> &values) : Array(values, Shape{std::int64_t(values.size())})
    {}

    const Shape &shape() const { return shape_; }
    // Size of axis `axis`; negative axes count from the end.
    std::int64_t shape(int axis) const;
    int ndim() const { return int(shape_.size()); }
    std::int64_t size() const; // number of elements
    std::size_t nbytes() const { return std::size_t(size()) * size_of(dtype_); }
    Dtype dtype() const { return dtype_; }

    // The elements, row-major; T must be the array's element type (ArrayError otherwise).
    template <typename T> const T *data() const;
    // A copy of the elements as a host vector of T (the array's own type).
    template <typename T> std::vector<T> to_vector() const
    {
        const T *p = data<T>();
        return std::vector<T>(p, p + size());
    }
    // The single element of a one-element array, converted to T (a number type).
    template <typename T> T item() const;

    // Internal: an array over a fresh, uninitialised buffer, and writable access to it (only
    // for the code that fills a new array before anyone else sees it).
    static Array empty(Shape shape, Dtype dtype);
    void *raw_mutable();
    const void *raw() const;
    // Internal: when this array is `source` with its last two axes swapped and not yet
    // copied (what transpose/swapaxes of the last two axes give), that source; else null.
    // Matrix products read such an operand in place; any other read makes the copy once.
    const Array *swapped_source() const;
    static Array swapped(const Array &source);
    // Internal: the same elements (sharing the buffer) under a shape of the same size.
    static Array with_shape(const Array &a, Shape shape);

private:
    struct Swapped;
    Shape shape_;
    Dtype dtype_ = Dtype::float32;
    std::shared_ptr<Buffer> buffer_;
    std::shared_ptr<Swapped> swapped_;
};

// ---- Evaluation ---------------------------------------------------------------------------
// Arrays are computed when made; these mark where a lazy framework would evaluate.
inline void eval(const Array &)
{}
inline void eval(const std::vector<Array> &)
{}

// ---- Construction -------------------------------------------------------------------------
Array zeros(const Shape &shape, Dtype dtype = float32);
Array ones(const Shape &shape, Dtype dtype = float32);
Array full(const Shape &shape, double value, Dtype dtype = float32);
// start, start + step, ... below stop.
Array arange(double start, double stop, double step = 1.0, Dtype dtype = float32);
Array arange(std::int64_t stop, Dtype dtype = int32);
// `count` points from start to stop, both included.
Array linspace(double start, double stop, std::int64_t count, Dtype dtype = float32);

// ---- Types and shapes ---------------------------------------------------------------------
Array astype(const Array &a, Dtype dtype);
// One entry may be -1 (inferred).
Array reshape(const Array &a, Shape shape);
// Reverses the axes.
Array transpose(const Array &a);
Array transpose(const Array &a, const std::vector<int> &axes);
Array swapaxes(const Array &a, int axis1, int axis2);
Array expand_dims(const Array &a, int axis);
Array squeeze(const Array &a, int axis);
Array flatten(const Array &a);
// Elements [start, stop) with `strides` per axis (all of start, stop, strides one per axis;
// stop values are clamped to the axis, negative start/stop count from the end).
Array slice(const Array &a, const Shape &start, const Shape &stop);
Array slice(const Array &a, const Shape &start, const Shape &stop, const Shape &strides);
// The sub-array at `index` along `axis`, with that axis removed (a[i] for axis 0).
Array take(const Array &a, std::int64_t index, int axis = 0);
// Gather along `axis` by an integer index array: the result's shape is a.shape[:axis] +
// indices.shape + a.shape[axis+1:]. Negative indices count from the end; out of range throws.
Array take(const Array &a, const Array &indices, int axis);
// Gather along `axis` by an index array of the same rank as `a` (broadcast against it).
Array take_along_axis(const Array &a, const Array &indices, int axis);
Array concatenate(const std::vector<Array> &arrays, int axis = 0);
// `parts` equal parts along `axis` (the axis must divide evenly).
std::vector<Array> split(const Array &a, int parts, int axis = 0);
// Pads with `value` before and after along each listed axis.
Array pad(const Array &a, const std::vector<int> &axes, const Shape &low, const Shape &high, double value = 0.0);
// A view by element strides and offset into a's elements, materialised as a new array; every
// element addressed must lie inside `a` (ArrayError otherwise).
Array as_strided(const Array &a, const Shape &shape, const Shape &strides, std::int64_t offset = 0);
Array broadcast_to(const Array &a, const Shape &shape);

// ---- Element-wise -------------------------------------------------------------------------
Array add(const Array &a, const Array &b);
Array subtract(const Array &a, const Array &b);
Array multiply(const Array &a, const Array &b);
Array divide(const Array &a, const Array &b);
Array maximum(const Array &a, const Array &b);
Array minimum(const Array &a, const Array &b);
Array power(const Array &a, const Array &b);
Array less(const Array &a, const Array &b);    // bool_
Array greater(const Array &a, const Array &b); // bool_
Array equal(const Array &a, const Array &b);   // bool_
// cond ? a : b, broadcast; a and b promoted.
Array where(const Array &condition, const Array &a, const Array &b);
Array operator+(const Array &a, const Array &b);
Array operator-(const Array &a, const Array &b);
Array operator*(const Array &a, const Array &b);
Array operator/(const Array &a, const Array &b);
Array operator-(const Array &a);

Array negative(const Array &a);
Array abs(const Array &a); // of complex64: the magnitude, float32
Array square(const Array &a);
Array sqrt(const Array &a);
Array rsqrt(const Array &a);
Array exp(const Array &a);
Array log(const Array &a);
Array log10(const Array &a);
Array sin(const Array &a);
Array cos(const Array &a);
Array sigmoid(const Array &a);
Array silu(const Array &a); // a * sigmoid(a)
Array round(const Array &a);
Array clip(const Array &a, double low, double high);

// ---- Reductions (axis negative counts from the end) ---------------------------------------
Array sum(const Array &a, int axis, bool keepdims = false);
Array mean(const Array &a, int axis, bool keepdims = false);
Array max(const Array &a, int axis, bool keepdims = false);
Array min(const Array &a, int axis, bool keepdims = false);
Array max(const Array &a); // over all elements, 0-dimensional
Array min(const Array &a);
Array sum(const Array &a);
Array argmax(const Array &a, int axis, bool keepdims = false); // uint32, first of equal maxima
Array logsumexp(const Array &a, int axis, bool keepdims = false);
// Softmax and log-softmax along `axis`; floating inputs of 16 bits are computed in float32 and
// rounded back (precise = true returns float32 instead).
Array softmax(const Array &a, int axis, bool precise = false);
Array log_softmax(const Array &a, int axis);

// ---- Linear algebra -----------------------------------------------------------------------
// Batched matrix product over the last two axes; leading axes broadcast. A 1-D operand is a
// row (left) or a column (right) vector as in numpy.
Array matmul(const Array &a, const Array &b);
// c * beta + (a @ b) * alpha, c broadcast to the product's shape.
Array addmm(const Array &c, const Array &a, const Array &b, float alpha = 1.0f, float beta = 1.0f);
// Einstein summation of two operands, e.g. "bmhcd,crd->bmhcr": each index of the output must
// appear in an operand; indices in both operands and not the output are summed.
Array einsum(const std::string &subscripts, const Array &a, const Array &b);

// Affine quantisation by groups of `group_size` consecutive values along the last axis:
// for each group, value = scale * q + bias with q an unsigned `bits`-bit integer. Packing:
// 32 / bits values per uint32 word, value j of the word in bits [j * bits, (j + 1) * bits)
// (the first value in the least significant bits). bits is 2, 4 or 8; the last axis must
// divide by group_size (and group_size by 32 / bits).
struct Quantized {
    Array weight; // uint32 [..., n * bits / 32]
    Array scales; // [..., n / group_size], the input's type
    Array biases; // [..., n / group_size]
};
// quantize: per group, scale = (max - min) / (2^bits - 1) (at least 1e-7) and bias = min;
// q = round((value - bias) / scale) clamped to [0, 2^bits - 1]. Scales and biases take the
// input's type.
Quantized quantize(const Array &w, int group_size = 64, int bits = 4);
Array dequantize(const Array &w, const Array &scales, const Array &biases, int group_size = 64, int bits = 4);
// x @ dequantize(w)^T (transpose = true; w is [out, in * bits / 32]) or x @ dequantize(w)
// (transpose = false; w is [in, out * bits / 32]). The result has the type of `scales`. The
// weights are expanded a tile of rows at a time, never all at once. mode must be "affine".
Array quantized_matmul(const Array &x, const Array &w, const Array &scales, const Array &biases, bool transpose = true,
                       int group_size = 64, int bits = 4, const std::string &mode = "affine");

// ---- Neural-network operations -----------------------------------------------------------
// Layer norm over the last axis: (x - mean) / sqrt(var + eps) * weight + bias (weight and bias
// optional, [last axis]). Computed in float32, result in x's type.
Array layer_norm(const Array &x, const std::optional<Array> &weight, const std::optional<Array> &bias, float eps);
// softmax(q @ k^T * scale + mask) @ v over the last two axes ([..., L, D] each); mask is
// additive and broadcasts to [..., L, S]. The softmax runs in float32.
Array scaled_dot_product_attention(const Array &q, const Array &k, const Array &v, float scale,
                                   const std::optional<Array> &mask = std::nullopt);
// 1-D convolution, channels last: input [N, L, C_in], weight [C_out, K, C_in / groups] ->
// [N, L_out, C_out] with L_out = (L + 2 * padding - dilation * (K - 1) - 1) / stride + 1.
Array conv1d(const Array &input, const Array &weight, int stride = 1, int padding = 0, int dilation = 1,
             int groups = 1);

// ---- FFT ----------------------------------------------------------------------------------
// Real FFT of length n (even) along `axis` (the axis is cut or zero-padded to n):
// n / 2 + 1 complex64 bins. Input is converted to float32.
Array rfft(const Array &a, int n, int axis = -1);

} // namespace rv
