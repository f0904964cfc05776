/*
 * Keeps typed n-dimensional arrays in contiguous row-major buffers and computes on them:
 * conversions, broadcasting arithmetic, reductions, matrix products, group quantisation,
 * attention, convolution and a real FFT. An operation typically checks its shapes, casts its
 * inputs with astype(), allocates the result with Array::empty() and fills it through
 * raw_mutable(). Reshapes share the buffer, while slices and general axis orders are copied by
 * gather_strided(). Swapping the last two axes is deferred: the result keeps its source, matmul()
 * reads that source in place, and the first raw() call makes the copy. Shapes, axes or types that
 * do not fit throw ArrayError.
 */
#include "array.h"

#include "buffer.h"

#include <algorithm>
#include <array>
#include <cblas.h>
#include <cmath>
#include <cstring>
#include <kiss_fftr.h>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>

namespace rv {

// State of an array whose last two axes are swapped without moving data. It is held through a
// shared_ptr, so arrays that share it also share the one copy raw() makes under `once`. `source`
// is not itself swapped, because Array::swapped() unwraps that case, so chains of swaps do not
// build up.
struct Array::Swapped {
    Array source;
    std::once_flag once;
    std::shared_ptr<Buffer> copy;
};

namespace {

[[noreturn]] void fail(const std::string &message)
{
    throw ArrayError(message);
}

std::string shape_text(const Shape &shape)
{
    std::string text = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        text += (i ? "," : "") + std::to_string(shape[i]);
    }
    return text + ")";
}

// Multiplies the dimensions, checking each one first. An empty shape gives 1, the count of a
// scalar.
std::int64_t element_count(const Shape &shape)
{
    std::int64_t n = 1;
    for (const auto d : shape) {
        if (d < 0) {
            fail("[rv] negative dimension in shape " + shape_text(shape));
        }
        // Dividing the limit keeps the test itself from overflowing. The spare factor of 16 leaves
        // room for the byte count as well: size_of() returns at most 8, so empty() can multiply
        // the two without a check of its own.
        if (d != 0 && n > std::numeric_limits<std::int64_t>::max() / 16 / d) {
            fail("[rv] the shape " + shape_text(shape) + " has too many elements");
        }
        n *= d;
    }
    return n;
}

// Turns an axis that may be negative into 0..ndim-1, counting negative ones from the end: with
// three dimensions -1 becomes 2, while 3 and -4 fail. A scalar has no axis, so with ndim 0 every
// value fails. `op` serves the message alone.
int normalised_axis(int axis, int ndim, const char *op)
{
    const int a = axis < 0 ? axis + ndim : axis;
    if (a < 0 || a >= ndim) {
        fail(std::string("[") + op + "] axis " + std::to_string(axis) + " is out of range for an array of " +
             std::to_string(ndim) + " dimensions");
    }
    return a;
}

// Works from the last axis backwards, each stride being the product of the dimensions after it:
// (2, 3, 4) gives (12, 4, 1). Strides count elements, not bytes.
Shape row_major_strides(const Shape &shape)
{
    Shape strides(shape.size(), 1);
    for (int i = int(shape.size()) - 2; i >= 0; --i) {
        strides[i] = strides[i + 1] * shape[i + 1];
    }
    return strides;
}

// Copies elements of `esize` bytes from `src` (offset and strides in elements) into a new
// contiguous array of `shape`.
Array gather_strided(const void *src, Dtype dtype, const Shape &shape, const Shape &strides, std::int64_t offset)
{
    Array out = Array::empty(shape, dtype);
    const std::int64_t total = out.size();
    // Past this point every dimension is at least 1, so the division by `inner` below cannot meet
    // a zero.
    if (total == 0) {
        return out;
    }
    const std::size_t esize = size_of(dtype);
    const auto *in = static_cast<const char *>(src);
    auto *o = static_cast<char *>(out.raw_mutable());
    const int nd = int(shape.size());
    // A scalar has no innermost axis to take a stride from, so its one element is copied here.
    if (nd == 0) {
        std::memcpy(o, in + offset * esize, esize);
        return out;
    }
    const std::int64_t inner = shape[nd - 1];
    const std::int64_t inner_stride = strides[nd - 1];
    std::vector<std::int64_t> index(nd, 0);
    std::int64_t base = offset;
    // Copies one innermost row per turn while `base` follows the outer axes. A 2x3 array read
    // transposed has shape (3, 2) and strides (1, 3): the rows start at 0, 1 and 2 and pick
    // elements 0 3, 1 4 and 2 5.
    for (std::int64_t row = 0; row < total / inner; ++row) {
        if (inner_stride == 1) {
            std::memcpy(o, in + base * esize, std::size_t(inner) * esize);
            o += inner * esize;
        } else if (esize == 4) {
            for (std::int64_t i = 0; i < inner; ++i) {
                std::memcpy(o, in + (base + i * inner_stride) * 4, 4);
                o += 4;
            }
        } else {
            for (std::int64_t i = 0; i < inner; ++i) {
                std::memcpy(o, in + (base + i * inner_stride) * esize, esize);
                o += esize;
            }
        }
        // Steps the outer axes like an odometer, the last one first. An axis that reaches its end
        // takes back all the strides it added, returns to 0 and lets the next axis out advance, so
        // `base` stays at the offset plus the sum of index times stride without being worked out
        // again.
        for (int d = nd - 2; d >= 0; --d) {
            base += strides[d];
            if (++index[d] < shape[d]) {
                break;
            }
            base -= strides[d] * shape[d];
            index[d] = 0;
        }
    }
    return out;
}

// Numeric element types the element-wise code computes in.
template <typename T> struct Tag {
    using type = T;
};

// Calls `f` with the Tag of the matching C++ type, so a generic lambda is compiled for each real
// type and chosen once, outside the loops. As the return type is deduced, `f` must return the same
// type for every tag. The 16-bit floats and complex64 throw here, which is why binary() and
// reduce() cast the halves to float32 first.
template <typename F> decltype(auto) dispatch_real(Dtype dtype, const char *op, F &&f)
{
    switch (dtype) {
    case Dtype::bool_:
        return f(Tag<bool>{});
    case Dtype::uint8:
        return f(Tag<std::uint8_t>{});
    case Dtype::uint32:
        return f(Tag<std::uint32_t>{});
    case Dtype::int32:
        return f(Tag<std::int32_t>{});
    case Dtype::int64:
        return f(Tag<std::int64_t>{});
    case Dtype::float32:
        return f(Tag<float>{});
    case Dtype::float64:
        return f(Tag<double>{});
    default:
        fail(std::string("[") + op + "] " + dtype_name(dtype) + " is not supported here");
    }
}

// Reads element i of any real array as double (for conversions and scalar reads).
template <typename T> double as_double(T v)
{
    if constexpr (std::is_same_v<T, float16_t> || std::is_same_v<T, bfloat16_t>) {
        return double(to_float(v));
    } else if constexpr (std::is_same_v<T, complex64_t>) {
        return double(v.real());
    } else {
        return double(v);
    }
}

// Converts one element between any two element types. A half source is widened to float, and a
// complex one reduced to its real part, before the function calls itself, so the later branches
// see plain numbers: bfloat16 to float16 goes by way of float.
template <typename To, typename From> To convert_value(From v)
{
    if constexpr (std::is_same_v<To, From>) {
        return v;
    } else if constexpr (std::is_same_v<To, complex64_t>) {
        if constexpr (std::is_same_v<From, complex64_t>) {
            return v;
        } else {
            return complex64_t(float(as_double(v)), 0.0f);
        }
    } else if constexpr (std::is_same_v<From, float16_t> || std::is_same_v<From, bfloat16_t>) {
        return convert_value<To>(to_float(v));
    } else if constexpr (std::is_same_v<From, complex64_t>) {
        return convert_value<To>(v.real());
    } else if constexpr (std::is_same_v<To, float16_t>) {
        return to_float16(float(v));
    } else if constexpr (std::is_same_v<To, bfloat16_t>) {
        return to_bfloat16(float(v));
    } else if constexpr (std::is_same_v<To, bool>) {
        // Tests against zero instead of cutting to an integer, so 0.5 and NaN both become true.
        return v != From(0);
    } else {
        return To(v);
    }
}

// Adds the two half types and complex64 to those of dispatch_real(), for code that stores or
// converts elements and does no arithmetic on them, such as full(), astype() and item().
template <typename F> decltype(auto) dispatch_all(Dtype dtype, F &&f)
{
    switch (dtype) {
    case Dtype::float16:
        return f(Tag<float16_t>{});
    case Dtype::bfloat16:
        return f(Tag<bfloat16_t>{});
    case Dtype::complex64:
        return f(Tag<complex64_t>{});
    default:
        return dispatch_real(dtype, "astype", std::forward<F>(f));
    }
}

bool is_half(Dtype dtype)
{
    return dtype == Dtype::float16 || dtype == Dtype::bfloat16;
}

// The type floating computations on `dtype` run in.
Dtype float_compute_type(Dtype dtype)
{
    return dtype == Dtype::float64 ? Dtype::float64 : Dtype::float32;
}

// The result type of a floating operation on `dtype`: floating types keep theirs, others
// become float32.
Dtype float_result_type(Dtype dtype)
{
    return is_floating(dtype) ? dtype : Dtype::float32;
}

// Lines the shapes up at their last axes and reads missing leading axes as 1. On each axis the
// sizes must match or one must be 1: (4, 1, 3) with (2, 3) gives (4, 2, 3). A 1 against a 0 gives
// 0, so the result is then empty.
Shape broadcast_shapes(const Shape &a, const Shape &b, const char *op)
{
    const std::size_t n = std::max(a.size(), b.size());
    Shape out(n, 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t da = i < n - a.size() ? 1 : a[i - (n - a.size())];
        const std::int64_t db = i < n - b.size() ? 1 : b[i - (n - b.size())];
        if (da != db && da != 1 && db != 1) {
            fail(std::string("[") + op + "] shapes " + shape_text(a) + " and " + shape_text(b) +
                 " cannot be broadcast");
        }
        out[i] = da == 1 ? db : da;
    }
    return out;
}

// Element strides of `shape` read as broadcast to `out` (0 along broadcast axes).
Shape broadcast_strides(const Shape &shape, const Shape &out)
{
    const Shape own = row_major_strides(shape);
    Shape strides(out.size(), 0);
    // Missing leading axes and axes of size 1 get stride 0, so the same element is read at each
    // step: (3, 1) within (2, 3, 4) gives (0, 1, 0). That `shape` fits `out` is not checked here;
    // the callers establish it with broadcast_shapes().
    const std::size_t lead = out.size() - shape.size();
    for (std::size_t i = 0; i < shape.size(); ++i) {
        strides[lead + i] = shape[i] == 1 ? 0 : own[i];
    }
    return strides;
}

// Calls f(out_offset, offsets of each input, count, inner strides of each input) for each
// innermost row of the broadcast iteration over `out`.
template <std::size_t N, typename F> void broadcast_rows(const Shape &out, const std::array<Shape, N> &strides, F &&f)
{
    const std::int64_t total = element_count(out);
    if (total == 0) {
        return;
    }
    const int nd = int(out.size());
    // A scalar result still needs one call, for a row of one element with all offsets and strides
    // at 0.
    if (nd == 0) {
        std::array<std::int64_t, N> offsets{};
        std::array<std::int64_t, N> inner{};
        f(std::int64_t(0), offsets, std::int64_t(1), inner);
        return;
    }
    const std::int64_t count = out[nd - 1];
    std::array<std::int64_t, N> inner{};
    for (std::size_t k = 0; k < N; ++k) {
        inner[k] = strides[k][nd - 1];
    }
    std::vector<std::int64_t> index(nd, 0);
    std::array<std::int64_t, N> offsets{};
    // Advances all N inputs together, an innermost row at a time. For `out` (2, 3) and an input of
    // shape (3), that input has strides (0, 1), so both rows read it from offset 0 while the
    // output offset goes from 0 to 3.
    for (std::int64_t row = 0; row < total / count; ++row) {
        f(row * count, offsets, count, inner);
        for (int d = nd - 2; d >= 0; --d) {
            for (std::size_t k = 0; k < N; ++k) {
                offsets[k] += strides[k][d];
            }
            if (++index[d] < out[d]) {
                break;
            }
            for (std::size_t k = 0; k < N; ++k) {
                offsets[k] -= strides[k][d] * out[d];
            }
            index[d] = 0;
        }
    }
}

enum class Kind { arithmetic, comparison };

// A binary element-wise operation over the promoted type; 16-bit floats compute in float32.
template <typename Op> Array binary(const Array &a, const Array &b, const char *name, Kind kind, Op op)
{
    const Dtype common = promote_types(a.dtype(), b.dtype());
    const Dtype compute = is_half(common) ? Dtype::float32 : common;
    const Array ca = astype(a, compute);
    const Array cb = astype(b, compute);
    const Shape out_shape = broadcast_shapes(a.shape(), b.shape(), name);
    // Must agree with R below, which follows from what `op` returns, because the results are
    // written through an R pointer: a comparison stores bool whatever type it compared, and
    // arithmetic stores the computing type.
    const Dtype out_type = kind == Kind::comparison ? Dtype::bool_ : compute;
    Array out = Array::empty(out_shape, out_type);
    dispatch_real(compute, name, [&](auto tag) {
        using T = typename decltype(tag)::type;
        using R = std::conditional_t<std::is_same_v<decltype(op(T{}, T{})), bool>, bool, T>;
        const T *pa = static_cast<const T *>(ca.raw());
        const T *pb = static_cast<const T *>(cb.raw());
        R *po = static_cast<R *>(out.raw_mutable());
        // Equal shapes need no broadcasting, so one flat loop covers every row.
        if (ca.shape() == cb.shape()) {
            const std::int64_t n = out.size();
            for (std::int64_t i = 0; i < n; ++i) {
                po[i] = R(op(pa[i], pb[i]));
            }
            return;
        }
        const std::array<Shape, 2> strides{broadcast_strides(ca.shape(), out_shape),
                                           broadcast_strides(cb.shape(), out_shape)};
        broadcast_rows<2>(out_shape, strides, [&](std::int64_t o, const auto &off, std::int64_t n, const auto &inner) {
            const T *ra = pa + off[0];
            const T *rb = pb + off[1];
            R *ro = po + o;
            // Two frequent row patterns get loops without index multiplication: both rows
            // contiguous, and a contiguous left row against one repeated right value, as in an
            // array plus a scalar. Other combinations, a scalar on the left among them, take the
            // strided loop.
            if (inner[0] == 1 && inner[1] == 1) {
                for (std::int64_t i = 0; i < n; ++i) {
                    ro[i] = R(op(ra[i], rb[i]));
                }
            } else if (inner[0] == 1 && inner[1] == 0) {
                const T vb = rb[0];
                for (std::int64_t i = 0; i < n; ++i) {
                    ro[i] = R(op(ra[i], vb));
                }
            } else {
                for (std::int64_t i = 0; i < n; ++i) {
                    ro[i] = R(op(ra[i * inner[0]], rb[i * inner[1]]));
                }
            }
        });
    });
    if (kind == Kind::arithmetic && common != compute) {
        return astype(out, common);
    }
    return out;
}

// A floating unary operation: computed in float32 (float64 for float64), result in the
// floating type of the input (float32 for integer inputs).
template <typename Op> Array unary_float(const Array &a, const char *name, Op op)
{
    if (a.dtype() == Dtype::complex64) {
        fail(std::string("[") + name + "] complex64 is not supported here");
    }
    const Dtype compute = float_compute_type(a.dtype());
    const Array ca = astype(a, compute);
    Array out = Array::empty(a.shape(), compute);
    const std::int64_t n = a.size();
    if (compute == Dtype::float64) {
        const auto *p = static_cast<const double *>(ca.raw());
        auto *o = static_cast<double *>(out.raw_mutable());
        for (std::int64_t i = 0; i < n; ++i) {
            o[i] = op(p[i]);
        }
    } else {
        const auto *p = static_cast<const float *>(ca.raw());
        auto *o = static_cast<float *>(out.raw_mutable());
        for (std::int64_t i = 0; i < n; ++i) {
            o[i] = op(p[i]);
        }
    }
    return astype(out, float_result_type(a.dtype()));
}

// Axis layout of a reduction: outer x n x inner.
struct Axis3 {
    std::int64_t outer = 1, n = 1, inner = 1;
};

// Folds the axes before `axis` into `outer` and those after it into `inner`, so three loops serve
// any rank. Shape (2, 3, 4) on axis 1 gives 2, 3 and 4, and element (i, j, k) lies at (i * n + j)
// * inner + k. The axis must already be normalised.
Axis3 split_axis(const Shape &shape, int axis)
{
    Axis3 s;
    for (int i = 0; i < int(shape.size()); ++i) {
        if (i < axis) {
            s.outer *= shape[i];
        } else if (i == axis) {
            s.n = shape[i];
        } else {
            s.inner *= shape[i];
        }
    }
    return s;
}

// Takes a normalised axis: (2, 3, 4) on axis 1 becomes (2, 1, 4) with `keepdims` and (2, 4)
// without.
Shape reduced_shape(const Shape &shape, int axis, bool keepdims)
{
    Shape out = shape;
    if (keepdims) {
        out[axis] = 1;
    } else {
        out.erase(out.begin() + axis);
    }
    return out;
}

enum class Reduce { sum, max, min };

// Reduces one axis by going through it row by row, with a running value in `acc` for each of the
// `inner` positions. Memory is thus read in order even when the axis is not the last one.
Array reduce(const Array &a, int axis_in, bool keepdims, Reduce kind, const char *name)
{
    const int axis = normalised_axis(axis_in, a.ndim(), name);
    const Axis3 s = split_axis(a.shape(), axis);
    // A sum over nothing is 0, but a maximum or minimum has no element to start from, and block[k]
    // below would be read outside the data.
    if (s.n == 0 && kind != Reduce::sum) {
        fail(std::string("[") + name + "] cannot reduce an empty axis");
    }
    const Dtype compute = is_half(a.dtype()) ? Dtype::float32 : a.dtype();
    const Array ca = astype(a, compute);
    Array out = Array::empty(reduced_shape(a.shape(), axis, keepdims), compute);
    dispatch_real(compute, name, [&](auto tag) {
        using T = typename decltype(tag)::type;
        using Acc = std::conditional_t<std::is_floating_point_v<T>, double,
                                       std::conditional_t<std::is_same_v<T, bool>, std::int64_t, T>>;
        const T *p = static_cast<const T *>(ca.raw());
        T *o = static_cast<T *>(out.raw_mutable());
        // Floating elements are accumulated in double, so long float32 sums lose less to rounding;
        // the value is narrowed when it is written out.
        std::vector<Acc> acc(std::size_t(s.inner));
        for (std::int64_t i = 0; i < s.outer; ++i) {
            const T *block = p + i * s.n * s.inner;
            for (std::int64_t k = 0; k < s.inner; ++k) {
                // A maximum or minimum starts from the first row, and the loop below then begins
                // at row 1. A sum starts from 0 and takes every row.
                acc[k] = kind == Reduce::sum ? Acc(0) : Acc(block[k]);
            }
            for (std::int64_t j = kind == Reduce::sum ? 0 : 1; j < s.n; ++j) {
                const T *row = block + j * s.inner;
                for (std::int64_t k = 0; k < s.inner; ++k) {
                    const Acc v = Acc(row[k]);
                    if (kind == Reduce::sum) {
                        acc[k] += v;
                    } else if (kind == Reduce::max) {
                        // A NaN is taken as soon as it is met, and later values cannot replace it
                        // because comparing with NaN is false: 1, NaN, 3 runs through 1, NaN, NaN.
                        acc[k] = (v > acc[k] || std::isnan(double(v))) ? v : acc[k];
                    } else {
                        acc[k] = (v < acc[k] || std::isnan(double(v))) ? v : acc[k];
                    }
                }
            }
            for (std::int64_t k = 0; k < s.inner; ++k) {
                o[i * s.inner + k] = T(acc[k]);
            }
        }
    });
    return astype(out, a.dtype() == Dtype::bool_ && kind == Reduce::sum ? Dtype::int32 : a.dtype());
}

// Runs f(row pointer, count) over float32 rows of `a` along `axis`, writing a float32 result
// of the same shape; the axis is moved last for the computation and back afterwards.
template <typename F> Array along_rows(const Array &a, int axis_in, const char *name, F &&f)
{
    const int axis = normalised_axis(axis_in, a.ndim(), name);
    const bool move = axis != a.ndim() - 1;
    // Swapping the same two axes twice restores the order, so the call at the end that moves the
    // axis back is the same as this one.
    const Array moved = move ? swapaxes(a, axis, -1) : a;
    const Array ca = astype(moved, Dtype::float32);
    Array out = Array::empty(ca.shape(), Dtype::float32);
    const std::int64_t n = ca.shape(-1);
    // An empty axis leaves no rows to run, and the test keeps the division off zero.
    const std::int64_t rows = n == 0 ? 0 : ca.size() / n;
    const auto *p = static_cast<const float *>(ca.raw());
    auto *o = static_cast<float *>(out.raw_mutable());
    for (std::int64_t r = 0; r < rows; ++r) {
        f(p + r * n, o + r * n, n);
    }
    return move ? swapaxes(out, axis, -1) : out;
}

// Turns a row into weights that add up to 1. Subtracting the maximum does not change them, as the
// common factor cancels in the division, but it keeps every exponential at or below 1: 1000 and
// 1001 become exp(-1) and 1, giving about 0.27 and 0.73, where exp(1000) would overflow.
void softmax_row(const float *x, float *y, std::int64_t n)
{
    float m = -std::numeric_limits<float>::infinity();
    for (std::int64_t i = 0; i < n; ++i) {
        m = std::max(m, x[i]);
    }
    float total = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) {
        y[i] = std::exp(x[i] - m);
        total += y[i];
    }
    const float inv = 1.0f / total;
    for (std::int64_t i = 0; i < n; ++i) {
        y[i] *= inv;
    }
}

// Computes log(sum(exp(x))) as the maximum plus the log of the exponentials relative to it, so
// large values do not overflow: 1000 and 1000 give 1000 + log(2), about 1000.69. The relative
// exponentials are added in double.
float logsumexp_row(const float *x, std::int64_t n)
{
    float m = -std::numeric_limits<float>::infinity();
    for (std::int64_t i = 0; i < n; ++i) {
        m = std::max(m, x[i]);
    }
    // Has to come before the subtraction below, since inf - inf is NaN. An empty row also ends
    // here, as -inf.
    if (std::isinf(m)) {
        return m; // all -inf gives -inf, any +inf gives +inf
    }
    double total = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        total += std::exp(double(x[i] - m));
    }
    return m + float(std::log(total));
}

} // namespace

// ---- Element types ------------------------------------------------------------------------

std::size_t size_of(Dtype dtype)
{
    switch (dtype) {
    case Dtype::bool_:
    case Dtype::uint8:
        return 1;
    case Dtype::float16:
    case Dtype::bfloat16:
        return 2;
    case Dtype::uint32:
    case Dtype::int32:
    case Dtype::float32:
        return 4;
    case Dtype::int64:
    case Dtype::float64:
    case Dtype::complex64:
        return 8;
    }
    return 4;
}

const char *dtype_name(Dtype dtype)
{
    switch (dtype) {
    case Dtype::bool_:
        return "bool";
    case Dtype::uint8:
        return "uint8";
    case Dtype::uint32:
        return "uint32";
    case Dtype::int32:
        return "int32";
    case Dtype::int64:
        return "int64";
    case Dtype::float16:
        return "float16";
    case Dtype::bfloat16:
        return "bfloat16";
    case Dtype::float32:
        return "float32";
    case Dtype::float64:
        return "float64";
    case Dtype::complex64:
        return "complex64";
    }
    return "unknown";
}

bool is_floating(Dtype dtype)
{
    return dtype == Dtype::float16 || dtype == Dtype::bfloat16 || dtype == Dtype::float32 || dtype == Dtype::float64;
}

// Picks the type for a pair of operands, the same in either order. Outside the special pairs the
// higher rank wins, so a floating type beats any integer: int64 with float16 gives float16, and
// uint8 with int32 gives int32. complex64 wins over every other type, float64 included.
Dtype promote_types(Dtype a, Dtype b)
{
    if (a == b) {
        return a;
    }
    if (a == Dtype::complex64 || b == Dtype::complex64) {
        return Dtype::complex64;
    }
    const auto rank = [](Dtype d) {
        switch (d) {
        case Dtype::bool_:
            return 0;
        case Dtype::uint8:
            return 1;
        case Dtype::uint32:
            return 2;
        case Dtype::int32:
            return 3;
        case Dtype::int64:
            return 4;
        case Dtype::float16:
        case Dtype::bfloat16:
            return 5;
        case Dtype::float32:
            return 6;
        case Dtype::float64:
            return 7;
        default:
            return 8;
        }
    };
    // float16 has more mantissa bits and bfloat16 more range, so neither holds all values of the
    // other and the pair widens to float32. Two equal halves have already returned.
    if (is_half(a) && is_half(b)) {
        return Dtype::float32;
    }
    // int32 cannot hold the upper half of uint32, nor uint32 a negative number; int64 holds both
    // ranges.
    if (a == Dtype::uint32 && b == Dtype::int32) {
        return Dtype::int64;
    }
    if (b == Dtype::uint32 && a == Dtype::int32) {
        return Dtype::int64;
    }
    return rank(a) >= rank(b) ? a : b;
}

// Widens a half exactly by moving its fields: the sign goes to bit 31 and the mantissa up by 13
// bits, while the exponent depends on the kind of number.
float to_float(float16_t value)
{
    const std::uint32_t h = value.bits;
    const std::uint32_t sign = (h & 0x8000u) << 16;
    std::uint32_t exponent = (h >> 10) & 0x1f;
    std::uint32_t mantissa = h & 0x3ff;
    std::uint32_t bits = 0;
    // Infinity and NaN have an exponent of all ones and must keep one in the wider format. The
    // mantissa is carried over, so a NaN stays a NaN.
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // A subnormal half has no leading 1, so the mantissa is shifted until one appears,
            // each shift lowering the exponent by one. Mantissa 1 takes ten shifts, leaves `e` at
            // 9 and gives the exponent field 127 - 15 - 9 = 103, which stands for 2^-24.
            int e = -1;
            do {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400) == 0);
            bits = sign | (std::uint32_t(127 - 15 - e) << 23) | ((mantissa & 0x3ff) << 13);
        }
    } else {
        // Moves the exponent bias from 15 to 127: the field of 1.0 goes from 15 to 127.
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A bfloat16 is the upper half of a float32, so filling the lower 16 bits with zeros gives its
// exact value.
float to_float(bfloat16_t value)
{
    const std::uint32_t bits = std::uint32_t(value.bits) << 16;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Rounds to the nearest half, ties to even. The ranges are tested on the bits without the sign,
// which sort by magnitude when read as unsigned integers.
float16_t to_float16(float value)
{
    std::uint32_t x;
    std::memcpy(&x, &value, 4);
    const std::uint16_t sign = std::uint16_t((x >> 16) & 0x8000u);
    const std::uint32_t abs_bits = x & 0x7fffffffu;
    if (abs_bits >= 0x7f800000u) { // inf or NaN
        // A NaN needs a mantissa bit set, since an all-ones exponent with a zero mantissa means
        // infinity.
        return {std::uint16_t(sign | 0x7c00u | (abs_bits > 0x7f800000u ? 0x200u : 0u))};
    }
    if (abs_bits >= 0x477ff000u) { // rounds to 65520 or more: overflow to infinity
        return {std::uint16_t(sign | 0x7c00u)};
    }
    if (abs_bits < 0x38800000u) { // below the smallest normal half: subnormal or zero
        float magnitude;
        std::memcpy(&magnitude, &abs_bits, 4);
        // Scale so the subnormal unit (2^-24) is 1, then round to nearest even.
        const float scaled = magnitude * 16777216.0f;
        // The rounded number is the mantissa field itself. Rounding up to 1024 needs no special
        // case, as 0x400 is the bit pattern of the smallest normal half.
        return {std::uint16_t(sign | std::uint16_t(std::nearbyint(scaled)))};
    }
    // Adding 0xfff, and 1 more when the kept mantissa is odd, carries out of the 13 dropped bits
    // when they are above half, or at half beside an odd value. A carry out of the mantissa
    // correctly raises the exponent. The subtraction moves the bias from 127 to 15: for 1.0,
    // 0x3f800000 ends as 0x3c00.
    const std::uint32_t mantissa_odd = (abs_bits >> 13) & 1u;
    const std::uint32_t rounded = abs_bits + 0xfffu + mantissa_odd;
    return {std::uint16_t(sign | std::uint16_t((rounded - 0x38000000u) >> 13))};
}

bfloat16_t to_bfloat16(float value)
{
    std::uint32_t x;
    std::memcpy(&x, &value, 4);
    // A NaN marked only in its low 16 bits would lose them in the shift and read as infinity;
    // setting 0x40 keeps the mantissa nonzero.
    if ((x & 0x7fffffffu) > 0x7f800000u) {
        return {std::uint16_t((x >> 16) | 0x40u)};
    }
    // Rounds the 16 dropped bits to nearest even by the same carry as to_float16(). The carry may
    // run into the exponent, so the largest finite floats become infinity.
    const std::uint32_t lsb = (x >> 16) & 1u;
    return {std::uint16_t((x + 0x7fffu + lsb) >> 16)};
}

// These specialisations tie each C++ element type to its Dtype for the vector constructor and
// data(). A type added here also needs its cases in size_of(), dtype_name() and the dispatch
// functions.
template <> constexpr Dtype dtype_of<bool>()
{
    return Dtype::bool_;
}
template <> constexpr Dtype dtype_of<std::uint8_t>()
{
    return Dtype::uint8;
}
template <> constexpr Dtype dtype_of<std::uint32_t>()
{
    return Dtype::uint32;
}
template <> constexpr Dtype dtype_of<std::int32_t>()
{
    return Dtype::int32;
}
template <> constexpr Dtype dtype_of<std::int64_t>()
{
    return Dtype::int64;
}
template <> constexpr Dtype dtype_of<float16_t>()
{
    return Dtype::float16;
}
template <> constexpr Dtype dtype_of<bfloat16_t>()
{
    return Dtype::bfloat16;
}
template <> constexpr Dtype dtype_of<float>()
{
    return Dtype::float32;
}
template <> constexpr Dtype dtype_of<double>()
{
    return Dtype::float64;
}
template <> constexpr Dtype dtype_of<complex64_t>()
{
    return Dtype::complex64;
}

// ---- Array --------------------------------------------------------------------------------

Array::Array() : shape_{0}
{}

// Makes a scalar: its shape is empty, not (1), and its buffer holds the four bytes of the float.
Array::Array(float value) : shape_{}, buffer_(std::make_shared<Buffer>(4))
{
    std::memcpy(buffer_->data(), &value, 4);
}

// Goes through a double and a cast, so this one constructor serves every dtype. The cast can lose
// digits: 2.7 as int32 is stored as 2.
Array::Array(double value, Dtype dtype) : Array(astype(Array(std::vector<double>{value}, Shape{}), dtype))
{}

template <typename T>
Array::Array(const std::vector<T> &values, Shape shape) : shape_(std::move(shape)), dtype_(dtype_of<T>())
{
    // The buffer is sized by the values, while later reads go by the shape, so the two have to
    // agree. An empty shape takes exactly one value.
    if (element_count(shape_) != std::int64_t(values.size())) {
        fail("[array] " + std::to_string(values.size()) + " values do not fill the shape " + shape_text(shape_));
    }
    // An empty array keeps no buffer, and raw() then returns null.
    if (values.empty()) {
        return;
    }
    buffer_ = std::make_shared<Buffer>(values.size() * sizeof(T));
    // std::vector<bool> packs its elements into bits and has no data() to copy from, so they are
    // written out one by one.
    if constexpr (std::is_same_v<T, bool>) {
        auto *p = static_cast<bool *>(buffer_->data());
        for (std::size_t i = 0; i < values.size(); ++i) {
            p[i] = values[i];
        }
    } else if (!values.empty()) {
        std::memcpy(buffer_->data(), values.data(), values.size() * sizeof(T));
    }
}

std::int64_t Array::shape(int axis) const
{
    return shape_[std::size_t(normalised_axis(axis, ndim(), "shape"))];
}

// Multiplied out from the shape at each call, not stored; 1 for a scalar.
std::int64_t Array::size() const
{
    return element_count(shape_);
}

// Makes an array whose elements are not set here, so the caller has to fill them. With no bytes to
// hold, no buffer is allocated and raw() returns null, so loops over the result must be bounded by
// its size.
Array Array::empty(Shape shape, Dtype dtype)
{
    Array a;
    const std::size_t bytes = std::size_t(element_count(shape)) * size_of(dtype);
    if (bytes > 0) {
        a.buffer_ = std::make_shared<Buffer>(bytes);
    }
    a.shape_ = std::move(shape);
    a.dtype_ = dtype;
    return a;
}

// Gives write access to whatever raw() returns. Arrays can share a buffer, as with_shape() makes
// them do, so a write shows in all of them; the operations here write only to results they have
// just allocated.
void *Array::raw_mutable()
{
    return const_cast<void *>(raw());
}

const void *Array::raw() const
{
    // A swapped array has no buffer until it is read here. call_once lets several threads read it
    // while one of them makes the copy, which later calls return. The source keeps its own buffer,
    // so both layouts then stay in memory.
    if (swapped_) {
        Swapped &s = *swapped_;
        std::call_once(s.once, [&s, this] {
            const Array &src = s.source;
            const int nd = src.ndim();
            Shape strides = row_major_strides(src.shape());
            // Reading the source with its last two strides exchanged gives its elements in the
            // order of shape_, which has the same two axes exchanged.
            std::swap(strides[nd - 1], strides[nd - 2]);
            Array copy = gather_strided(src.raw(), src.dtype(), shape_, strides, 0);
            s.copy = copy.buffer_;
        });
        return s.copy ? s.copy->data() : nullptr;
    }
    return buffer_ ? buffer_->data() : nullptr;
}

// Null means that the elements are stored in the order they read. operand() uses the source to
// give BLAS a transpose flag in place of a copy.
const Array *Array::swapped_source() const
{
    return swapped_ ? &swapped_->source : nullptr;
}

// Exchanges the last two axes in the shape and keeps `source`; no element moves until raw() is
// called. At least two dimensions are needed, which transpose() makes sure of.
Array Array::swapped(const Array &source)
{
    if (const Array *inner = source.swapped_source()) {
        return *inner; // swapping twice gives the source back
    }
    Array a;
    a.buffer_.reset();
    a.shape_ = source.shape();
    std::swap(a.shape_[a.shape_.size() - 1], a.shape_[a.shape_.size() - 2]);
    a.dtype_ = source.dtype();
    a.swapped_ = std::make_shared<Swapped>();
    a.swapped_->source = source;
    return a;
}

template <typename T> const T *Array::data() const
{
    // The bytes are read in place without conversion, so the type has to match exactly; astype()
    // comes first when it may differ.
    if (dtype_of<T>() != dtype_) {
        fail(std::string("[data] the array holds ") + dtype_name(dtype_) + ", not " + dtype_name(dtype_of<T>()));
    }
    return static_cast<const T *>(raw());
}

template <typename T> T Array::item() const
{
    // Any shape with a single element will do, (1, 1) as well as a scalar. The value is converted
    // to T from whatever type is stored.
    if (size() != 1) {
        fail("[item] the array has " + std::to_string(size()) + " elements, not one");
    }
    return dispatch_all(dtype_, [&](auto tag) {
        using S = typename decltype(tag)::type;
        return convert_value<T>(*static_cast<const S *>(raw()));
    });
}

// These member templates are defined in this source file, so other sources can link only to the
// types instantiated here. item() is instantiated on its own below, for fewer types.
#define RV_ARRAY_INSTANTIATE(T)                                                                                        \
    template Array::Array(const std::vector<T> &, Shape);                                                              \
    template const T *Array::data<T>() const;
RV_ARRAY_INSTANTIATE(bool)
RV_ARRAY_INSTANTIATE(std::uint8_t)
RV_ARRAY_INSTANTIATE(std::uint32_t)
RV_ARRAY_INSTANTIATE(std::int32_t)
RV_ARRAY_INSTANTIATE(std::int64_t)
RV_ARRAY_INSTANTIATE(float16_t)
RV_ARRAY_INSTANTIATE(bfloat16_t)
RV_ARRAY_INSTANTIATE(float)
RV_ARRAY_INSTANTIATE(double)
RV_ARRAY_INSTANTIATE(complex64_t)
#undef RV_ARRAY_INSTANTIATE
template bool Array::item<bool>() const;
template std::uint8_t Array::item<std::uint8_t>() const;
template std::uint32_t Array::item<std::uint32_t>() const;
template std::int32_t Array::item<std::int32_t>() const;
template std::int64_t Array::item<std::int64_t>() const;
template float Array::item<float>() const;
template double Array::item<double>() const;

// ---- Construction -------------------------------------------------------------------------

Array full(const Shape &shape, double value, Dtype dtype)
{
    Array out = Array::empty(shape, dtype);
    dispatch_all(dtype, [&](auto tag) {
        using T = typename decltype(tag)::type;
        const T v = convert_value<T>(value);
        T *p = static_cast<T *>(out.raw_mutable());
        std::fill(p, p + out.size(), v);
    });
    return out;
}

Array zeros(const Shape &shape, Dtype dtype)
{
    return full(shape, 0.0, dtype);
}

Array ones(const Shape &shape, Dtype dtype)
{
    return full(shape, 1.0, dtype);
}

Array arange(double start, double stop, double step, Dtype dtype)
{
    if (step == 0.0) {
        fail("[arange] the step is zero");
    }
    // Rounded up so that a partial last step still counts: 0 to 1 by 0.3 gives ceil(3.33) = 4
    // values, 0, 0.3, 0.6 and 0.9. A step leading away from `stop` gives a negative count, which
    // the loop reads as 0.
    const double count = std::ceil((stop - start) / step);
    std::vector<double> values;
    for (std::int64_t i = 0; i < std::int64_t(std::max(0.0, count)); ++i) {
        // Worked out from the index and not by repeated adding, so rounding errors do not build
        // up.
        values.push_back(start + double(i) * step);
    }
    return astype(Array(values), dtype);
}

Array arange(std::int64_t stop, Dtype dtype)
{
    return arange(0.0, double(stop), 1.0, dtype);
}

Array linspace(double start, double stop, std::int64_t count, Dtype dtype)
{
    if (count < 0) {
        fail("[linspace] the count is negative");
    }
    std::vector<double> values(static_cast<std::size_t>(count));
    // `count` values have count - 1 gaps, so 5 values from 0 to 1 lie 0.25 apart. A single value
    // is `start`, and the test avoids dividing by zero.
    const double step = count > 1 ? (stop - start) / double(count - 1) : 0.0;
    for (std::int64_t i = 0; i < count; ++i) {
        values[std::size_t(i)] = start + double(i) * step;
    }
    if (count > 1) {
        // The product above can miss `stop` by a rounding error, so the last value is set exactly.
        values.back() = stop;
    }
    return astype(Array(values), dtype);
}

// ---- Types and shapes ---------------------------------------------------------------------

Array astype(const Array &a, Dtype dtype)
{
    // Without a change of type no elements are converted, and a swapped array stays swapped. A
    // conversion reads a.raw(), which writes a swapped array out.
    if (a.dtype() == dtype) {
        return a;
    }
    Array out = Array::empty(a.shape(), dtype);
    // Two nested dispatches settle both types before the loop, so the loop is compiled for each
    // pair and does not branch on the type.
    dispatch_all(a.dtype(), [&](auto from_tag) {
        using From = typename decltype(from_tag)::type;
        dispatch_all(dtype, [&](auto to_tag) {
            using To = typename decltype(to_tag)::type;
            const From *p = static_cast<const From *>(a.raw());
            To *o = static_cast<To *>(out.raw_mutable());
            const std::int64_t n = a.size();
            for (std::int64_t i = 0; i < n; ++i) {
                o[i] = convert_value<To>(p[i]);
            }
        });
    });
    return out;
}

Array reshape(const Array &a, Shape shape)
{
    // One dimension may be -1 and follows from the others: 24 elements as (2, -1, 4) give `known`
    // 8 and a dimension of 3.
    std::int64_t known = 1;
    int infer = -1;
    for (int i = 0; i < int(shape.size()); ++i) {
        if (shape[i] == -1) {
            if (infer >= 0) {
                fail("[reshape] more than one dimension is -1");
            }
            infer = i;
        } else {
            known *= shape[i];
        }
    }
    if (infer >= 0) {
        // Beside a dimension of 0 any size would fit the -1, so that is refused, as is a count
        // that does not divide evenly.
        if (known == 0 || a.size() % known != 0) {
            fail("[reshape] cannot reshape an array of shape " + shape_text(a.shape()) + " to " + shape_text(shape));
        }
        shape[infer] = a.size() / known;
    }
    if (element_count(shape) != a.size()) {
        fail("[reshape] cannot reshape an array of shape " + shape_text(a.shape()) + " to " + shape_text(shape));
    }
    // Returning the array itself leaves a swapped one unread, where with_shape() would have to
    // write it out.
    if (a.shape() == shape) {
        return a;
    }
    return Array::with_shape(a, std::move(shape));
}

// Puts a new shape on the same elements without checking that the counts agree: reshape() compares
// them, and expand_dims(), squeeze() and flatten() keep them equal by the way they build the
// shape.
Array Array::with_shape(const Array &a, Shape shape)
{
    Array out;
    // A new shape divides the elements in the order they read, so a swapped array has to be laid
    // out that way first. `copy` is null until raw() has run, so the call must come before it is
    // taken.
    if (a.swapped_) {
        a.raw(); // make the copy once; the reshaped array shares it
        out.buffer_ = a.swapped_->copy;
    } else {
        out.buffer_ = a.buffer_;
    }
    out.shape_ = std::move(shape);
    out.dtype_ = a.dtype_;
    return out;
}

// Makes axis i of the result from axis axes[i] of the input: (2, 3, 4) with axes (2, 0, 1) gives
// (4, 2, 3). The identity returns the array, a swap of the last two axes is deferred, and any
// other order is copied.
Array transpose(const Array &a, const std::vector<int> &axes_in)
{
    const int nd = a.ndim();
    if (int(axes_in.size()) != nd) {
        fail("[transpose] " + std::to_string(axes_in.size()) + " axes given for an array of " + std::to_string(nd) +
             " dimensions");
    }
    std::vector<int> axes(axes_in.size());
    std::vector<bool> seen(std::size_t(nd), false);
    for (int i = 0; i < nd; ++i) {
        axes[i] = normalised_axis(axes_in[i], nd, "transpose");
        // As many axes as dimensions, all in range and none repeated, can only be a permutation.
        if (seen[std::size_t(axes[i])]) {
            fail("[transpose] repeated axis " + std::to_string(axes_in[i]));
        }
        seen[std::size_t(axes[i])] = true;
    }
    bool identity = true;
    for (int i = 0; i < nd; ++i) {
        identity = identity && axes[i] == i;
    }
    if (identity) {
        return a;
    }
    // The deferred form covers the exchange of the last two axes with all earlier ones in place,
    // the one reordering a BLAS transpose flag can stand for.
    bool last_two = nd >= 2 && axes[nd - 1] == nd - 2 && axes[nd - 2] == nd - 1;
    for (int i = 0; last_two && i < nd - 2; ++i) {
        last_two = axes[i] == i;
    }
    if (last_two) {
        return Array::swapped(a);
    }
    // Giving each result axis the stride of the input axis it comes from is enough to read the
    // elements in the new order.
    const Shape own = row_major_strides(a.shape());
    Shape shape(static_cast<std::size_t>(nd)), strides(static_cast<std::size_t>(nd));
    for (int i = 0; i < nd; ++i) {
        shape[i] = a.shape()[std::size_t(axes[i])];
        strides[i] = own[std::size_t(axes[i])];
    }
    return gather_strided(a.raw(), a.dtype(), shape, strides, 0);
}

Array transpose(const Array &a)
{
    std::vector<int> axes(std::size_t(a.ndim()));
    for (int i = 0; i < a.ndim(); ++i) {
        axes[std::size_t(i)] = a.ndim() - 1 - i;
    }
    return transpose(a, axes);
}

// Exchanges two entries of the identity order and leaves the rest to transpose(), so equal axes
// return the array and the last two are swapped without a copy.
Array swapaxes(const Array &a, int axis1, int axis2)
{
    std::vector<int> axes(std::size_t(a.ndim()));
    std::iota(axes.begin(), axes.end(), 0);
    std::swap(axes[std::size_t(normalised_axis(axis1, a.ndim(), "swapaxes"))],
              axes[std::size_t(normalised_axis(axis2, a.ndim(), "swapaxes"))]);
    return transpose(a, axes);
}

Array expand_dims(const Array &a, int axis)
{
    // The result has one axis more, so the range is one wider: for a matrix, 0 puts the new axis
    // in front and 2 or -1 at the end.
    const int ax = normalised_axis(axis, a.ndim() + 1, "expand_dims");
    Shape shape = a.shape();
    shape.insert(shape.begin() + ax, 1);
    return Array::with_shape(a, shape);
}

Array squeeze(const Array &a, int axis)
{
    const int ax = normalised_axis(axis, a.ndim(), "squeeze");
    // Removing an axis of any other size would change the element count, which with_shape() relies
    // on.
    if (a.shape()[std::size_t(ax)] != 1) {
        fail("[squeeze] axis " + std::to_string(axis) + " has size " + std::to_string(a.shape()[std::size_t(ax)]));
    }
    Shape shape = a.shape();
    shape.erase(shape.begin() + ax);
    return Array::with_shape(a, shape);
}

Array flatten(const Array &a)
{
    return Array::with_shape(a, Shape{a.size()});
}

// Copies the elements from `start` up to but not including `stop` on each axis, expressed as one
// offset and a set of strides. Negative bounds count from the end, and bounds outside the axis are
// clamped, not refused: on an axis of 5, -3 and 9 become 2 and 5.
Array slice(const Array &a, const Shape &start, const Shape &stop, const Shape &steps)
{
    const int nd = a.ndim();
    if (int(start.size()) != nd || int(stop.size()) != nd || int(steps.size()) != nd) {
        fail("[slice] one start, stop and step per axis are needed");
    }
    const Shape own = row_major_strides(a.shape());
    Shape shape(static_cast<std::size_t>(nd)), strides(static_cast<std::size_t>(nd));
    std::int64_t offset = 0;
    for (int i = 0; i < nd; ++i) {
        const std::int64_t n = a.shape()[std::size_t(i)];
        const std::int64_t step = steps[std::size_t(i)];
        if (step <= 0) {
            fail("[slice] steps must be positive");
        }
        std::int64_t b = start[std::size_t(i)] < 0 ? start[std::size_t(i)] + n : start[std::size_t(i)];
        std::int64_t e = stop[std::size_t(i)] < 0 ? stop[std::size_t(i)] + n : stop[std::size_t(i)];
        b = std::clamp<std::int64_t>(b, 0, n);
        e = std::clamp<std::int64_t>(e, 0, n);
        // Rounded up so that a partial last step still yields an element: 1 to 7 by 3 gives (6 +
        // 2) / 3 = 2, elements 1 and 4. Bounds that meet or cross give an empty axis.
        shape[std::size_t(i)] = e > b ? (e - b + step - 1) / step : 0;
        strides[std::size_t(i)] = own[std::size_t(i)] * step;
        // With b equal to n this can point past the end, but that axis is then empty and
        // gather_strided() returns before reading.
        offset += b * own[std::size_t(i)];
    }
    return gather_strided(a.raw(), a.dtype(), shape, strides, offset);
}

Array slice(const Array &a, const Shape &start, const Shape &stop)
{
    return slice(a, start, stop, Shape(std::size_t(a.ndim()), 1));
}

// Slices the axis down to one entry and then drops it. An index outside the axis fails here, where
// slice() would clamp it to an empty result.
Array take(const Array &a, std::int64_t index, int axis)
{
    const int ax = normalised_axis(axis, a.ndim(), "take");
    const std::int64_t n = a.shape()[std::size_t(ax)];
    const std::int64_t i = index < 0 ? index + n : index;
    if (i < 0 || i >= n) {
        fail("[take] index " + std::to_string(index) + " is out of range for an axis of " + std::to_string(n));
    }
    Shape start(std::size_t(a.ndim()), 0), stop = a.shape();
    start[std::size_t(ax)] = i;
    stop[std::size_t(ax)] = i + 1;
    return squeeze(slice(a, start, stop), ax);
}

namespace {

// Reads the indices as int64 in row-major order, turns negative ones into n + index and refuses
// any outside the axis, so callers can work out addresses from them directly.
std::vector<std::int64_t> index_values(const Array &indices, std::int64_t n, const char *name)
{
    if (is_floating(indices.dtype()) || indices.dtype() == Dtype::complex64) {
        fail(std::string("[") + name + "] indices must be integers");
    }
    const Array i64 = astype(indices, Dtype::int64);
    const auto *p = i64.data<std::int64_t>();
    std::vector<std::int64_t> out(p, p + i64.size());
    for (auto &v : out) {
        const std::int64_t w = v < 0 ? v + n : v;
        if (w < 0 || w >= n) {
            fail(std::string("[") + name + "] index " + std::to_string(v) + " is out of range for an axis of " +
                 std::to_string(n));
        }
        v = w;
    }
    return out;
}

} // namespace

// Puts the whole shape of `indices` in place of the axis: (5, 6) indices on axis 1 of (2, 3, 4)
// give (2, 5, 6, 4).
Array take(const Array &a, const Array &indices, int axis)
{
    const int ax = normalised_axis(axis, a.ndim(), "take");
    const Axis3 s = split_axis(a.shape(), ax);
    const std::vector<std::int64_t> idx = index_values(indices, s.n, "take");
    Shape shape(a.shape().begin(), a.shape().begin() + ax);
    shape.insert(shape.end(), indices.shape().begin(), indices.shape().end());
    shape.insert(shape.end(), a.shape().begin() + ax + 1, a.shape().end());
    Array out = Array::empty(shape, a.dtype());
    // Everything after the axis is contiguous, so each index moves one block of `inner` elements.
    const std::size_t row = std::size_t(s.inner) * size_of(a.dtype());
    const auto *p = static_cast<const char *>(a.raw());
    auto *o = static_cast<char *>(out.raw_mutable());
    for (std::int64_t i = 0; i < s.outer; ++i) {
        for (const std::int64_t k : idx) {
            std::memcpy(o, p + (i * s.n + k) * std::int64_t(row), row);
            o += row;
        }
    }
    return out;
}

// Picks one element for each position of the result, with the indices running alongside the array
// instead of adding axes: on axis 1, out[i, j, k] is a[i, indices[i, j, k], k]. On the other axes
// the two are broadcast against each other.
Array take_along_axis(const Array &a, const Array &indices, int axis)
{
    const int ax = normalised_axis(axis, a.ndim(), "take_along_axis");
    if (indices.ndim() != a.ndim()) {
        fail("[take_along_axis] the indices must have as many dimensions as the array");
    }
    Shape a_shape = a.shape();
    // With 1 here the array's own length on the axis stays out of the broadcast, and the result
    // takes the length of the indices.
    a_shape[std::size_t(ax)] = 1;
    Shape out_shape = broadcast_shapes(a_shape, indices.shape(), "take_along_axis");
    Shape idx_shape = out_shape;
    const Array idx = broadcast_to(astype(indices, Dtype::int64), idx_shape);
    const std::int64_t n = a.shape()[std::size_t(ax)];
    const std::vector<std::int64_t> values = index_values(idx, n, "take_along_axis");
    Shape full_shape = out_shape;
    full_shape[std::size_t(ax)] = n;
    const Array source = broadcast_to(a, full_shape);
    const Axis3 s = split_axis(out_shape, ax);
    const std::size_t esize = size_of(a.dtype());
    Array out = Array::empty(out_shape, a.dtype());
    const auto *p = static_cast<const char *>(source.raw());
    auto *o = static_cast<char *>(out.raw_mutable());
    for (std::int64_t i = 0; i < s.outer; ++i) {
        for (std::int64_t j = 0; j < s.n; ++j) {
            for (std::int64_t k = 0; k < s.inner; ++k) {
                // `at` counts in the result, where the axis has s.n entries, and `from` in the
                // source, where it has n. With n = 5, s.n = 2, inner = 1 and a value of 3,
                // position i = 1, j = 0 copies element 8 to element 2.
                const std::int64_t at = (i * s.n + j) * s.inner + k;
                const std::int64_t from = (i * n + values[std::size_t(at)]) * s.inner + k;
                std::memcpy(o + at * std::int64_t(esize), p + from * std::int64_t(esize), esize);
            }
        }
    }
    return out;
}

// Joins arrays in their common promoted type. The first pass checks the shapes and adds up the
// axis, so the result can be allocated once before the second pass copies.
Array concatenate(const std::vector<Array> &arrays, int axis)
{
    if (arrays.empty()) {
        fail("[concatenate] no arrays given");
    }
    const int nd = arrays[0].ndim();
    const int ax = normalised_axis(axis, nd, "concatenate");
    Dtype dtype = arrays[0].dtype();
    Shape shape = arrays[0].shape();
    shape[std::size_t(ax)] = 0;
    for (const Array &x : arrays) {
        if (x.ndim() != nd) {
            fail("[concatenate] all arrays must have the same number of dimensions");
        }
        for (int i = 0; i < nd; ++i) {
            if (i != ax && x.shape()[std::size_t(i)] != arrays[0].shape()[std::size_t(i)]) {
                fail("[concatenate] shapes " + shape_text(arrays[0].shape()) + " and " + shape_text(x.shape()) +
                     " do not match outside the axis");
            }
        }
        shape[std::size_t(ax)] += x.shape()[std::size_t(ax)];
        dtype = promote_types(dtype, x.dtype());
    }
    Array out = Array::empty(shape, dtype);
    const Axis3 s = split_axis(shape, ax);
    const std::size_t esize = size_of(dtype);
    auto *o = static_cast<char *>(out.raw_mutable());
    std::int64_t at = 0;
    for (const Array &x : arrays) {
        const Array cx = astype(x, dtype);
        // `chunk` is what this array gives to each outer index, and `at` is how much of the axis
        // earlier arrays have filled. Joining (2, 1) and (2, 2) on axis 1 puts the first at
        // elements 0 and 3, the second at 1 to 2 and 4 to 5.
        const std::size_t chunk = std::size_t(x.shape()[std::size_t(ax)] * s.inner) * esize;
        const auto *p = static_cast<const char *>(cx.raw());
        for (std::int64_t i = 0; i < s.outer; ++i) {
            std::memcpy(o + (std::size_t(i * s.n * s.inner) * esize) + std::size_t(at * s.inner) * esize,
                        p + std::size_t(i) * chunk, chunk);
        }
        at += x.shape()[std::size_t(ax)];
    }
    return out;
}

// Cuts the axis into equal parts, each copied by slice(): 6 in 3 parts gives 0 to 2, 2 to 4 and 4
// to 6, while 7 in 3 fails.
std::vector<Array> split(const Array &a, int parts, int axis)
{
    const int ax = normalised_axis(axis, a.ndim(), "split");
    const std::int64_t n = a.shape()[std::size_t(ax)];
    if (parts <= 0 || n % parts != 0) {
        fail("[split] an axis of " + std::to_string(n) + " cannot be split into " + std::to_string(parts) +
             " equal parts");
    }
    std::vector<Array> out;
    Shape start(std::size_t(a.ndim()), 0), stop = a.shape();
    for (int k = 0; k < parts; ++k) {
        start[std::size_t(ax)] = k * (n / parts);
        stop[std::size_t(ax)] = (k + 1) * (n / parts);
        out.push_back(slice(a, start, stop));
    }
    return out;
}

Array pad(const Array &a, const std::vector<int> &axes, const Shape &low, const Shape &high, double value)
{
    if (axes.size() != low.size() || axes.size() != high.size()) {
        fail("[pad] one low and one high width per axis are needed");
    }
    Array out = a;
    // Pads one axis after another, starting each time from the result so far. The sides of a later
    // axis thus span the padding of earlier ones, which fills the corners.
    for (std::size_t i = 0; i < axes.size(); ++i) {
        const int ax = normalised_axis(axes[i], a.ndim(), "pad");
        if (low[i] < 0 || high[i] < 0) {
            fail("[pad] widths must not be negative");
        }
        std::vector<Array> parts;
        Shape side = out.shape();
        if (low[i] > 0) {
            side[std::size_t(ax)] = low[i];
            parts.push_back(full(side, value, a.dtype()));
        }
        parts.push_back(out);
        if (high[i] > 0) {
            side[std::size_t(ax)] = high[i];
            parts.push_back(full(side, value, a.dtype()));
        }
        out = parts.size() == 1 ? out : concatenate(parts, ax);
    }
    return out;
}

// Copies the elements that the strides and offset describe, so overlapping windows are allowed:
// shape (3, 2) with strides (1, 1) over four elements gives 0 1, 1 2 and 2 3.
Array as_strided(const Array &a, const Shape &shape, const Shape &strides, std::int64_t offset)
{
    if (shape.size() != strides.size()) {
        fail("[as_strided] one stride per dimension is needed");
    }
    if (element_count(shape) > 0) {
        // The far end of each axis is its last index, and a negative stride extends the low side.
        // Adding these up gives the first and last element touched without visiting them: shape
        // (3, 2) with strides (1, 1) reaches 0 + 2 + 1 = 3.
        std::int64_t lowest = offset, highest = offset;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const std::int64_t reach = (shape[i] - 1) * strides[i];
            (reach < 0 ? lowest : highest) += reach;
        }
        if (lowest < 0 || highest >= a.size()) {
            fail("[as_strided] the view " + shape_text(shape) + " reaches outside an array of " +
                 std::to_string(a.size()) + " elements");
        }
    }
    return gather_strided(a.raw(), a.dtype(), shape, strides, offset);
}

Array broadcast_to(const Array &a, const Shape &shape)
{
    // The target may not be stretched itself, so broadcasting both shapes has to give the target
    // back: (3) against (1) gives (3) and fails.
    const Shape out = broadcast_shapes(a.shape(), shape, "broadcast_to");
    if (out != shape) {
        fail("[broadcast_to] shape " + shape_text(a.shape()) + " cannot be broadcast to " + shape_text(shape));
    }
    if (a.shape() == shape) {
        return a;
    }
    return gather_strided(a.raw(), a.dtype(), shape, broadcast_strides(a.shape(), shape), 0);
}

// ---- Element-wise -------------------------------------------------------------------------

Array add(const Array &a, const Array &b)
{
    return binary(a, b, "add", Kind::arithmetic, [](auto x, auto y) { return decltype(x)(x + y); });
}
Array subtract(const Array &a, const Array &b)
{
    return binary(a, b, "subtract", Kind::arithmetic, [](auto x, auto y) { return decltype(x)(x - y); });
}
Array multiply(const Array &a, const Array &b)
{
    return binary(a, b, "multiply", Kind::arithmetic, [](auto x, auto y) { return decltype(x)(x * y); });
}
Array divide(const Array &a, const Array &b)
{
    // Integers are divided as float32, so 1 / 2 is 0.5 and a zero divisor gives infinity or NaN in
    // place of an integer division by zero.
    const Dtype t = promote_types(a.dtype(), b.dtype());
    const Dtype ft = is_floating(t) ? t : Dtype::float32;
    return binary(astype(a, ft), astype(b, ft), "divide", Kind::arithmetic,
                  [](auto x, auto y) { return decltype(x)(x / y); });
}
Array maximum(const Array &a, const Array &b)
{
    return binary(a, b, "maximum", Kind::arithmetic, [](auto x, auto y) {
        // Comparing with NaN is false, so the plain test would return y and lose a NaN in x. With
        // this check a NaN on either side gives NaN.
        if constexpr (std::is_floating_point_v<decltype(x)>) {
            if (std::isnan(x) || std::isnan(y)) {
                return decltype(x)(NAN);
            }
        }
        return x > y ? x : y;
    });
}
Array minimum(const Array &a, const Array &b)
{
    return binary(a, b, "minimum", Kind::arithmetic, [](auto x, auto y) {
        // NaN wins as in maximum(), which keeps clip() from turning a NaN into one of its bounds.
        if constexpr (std::is_floating_point_v<decltype(x)>) {
            if (std::isnan(x) || std::isnan(y)) {
                return decltype(x)(NAN);
            }
        }
        return x < y ? x : y;
    });
}
Array power(const Array &a, const Array &b)
{
    return binary(a, b, "power", Kind::arithmetic, [](auto x, auto y) {
        using T = decltype(x);
        // Squaring in float skips the call to pow. The other types go through double and are cut
        // back to T, so an integer 2 to the power -1 is 0.5 and ends as 0.
        if constexpr (std::is_same_v<T, float>) {
            return y == 2.0f ? x * x : std::pow(x, y);
        } else {
            return T(std::pow(double(x), double(y)));
        }
    });
}
Array less(const Array &a, const Array &b)
{
    return binary(a, b, "less", Kind::comparison, [](auto x, auto y) { return x < y; });
}
Array greater(const Array &a, const Array &b)
{
    return binary(a, b, "greater", Kind::comparison, [](auto x, auto y) { return x > y; });
}
Array equal(const Array &a, const Array &b)
{
    return binary(a, b, "equal", Kind::comparison, [](auto x, auto y) { return x == y; });
}

// Broadcasts all three together, so either choice may be a scalar. The elements are moved as bytes
// once both choices have the promoted type, so no dispatch is needed and complex64 and the halves
// work too.
Array where(const Array &condition, const Array &a, const Array &b)
{
    const Dtype dtype = promote_types(a.dtype(), b.dtype());
    const Shape shape = broadcast_shapes(broadcast_shapes(condition.shape(), a.shape(), "where"), b.shape(), "where");
    const Array c = astype(condition, Dtype::bool_);
    const Array ca = astype(a, dtype);
    const Array cb = astype(b, dtype);
    Array out = Array::empty(shape, dtype);
    const std::size_t esize = size_of(dtype);
    const auto *pc = static_cast<const bool *>(c.raw());
    const auto *pa = static_cast<const char *>(ca.raw());
    const auto *pb = static_cast<const char *>(cb.raw());
    auto *po = static_cast<char *>(out.raw_mutable());
    const std::array<Shape, 3> strides{broadcast_strides(c.shape(), shape), broadcast_strides(ca.shape(), shape),
                                       broadcast_strides(cb.shape(), shape)};
    broadcast_rows<3>(shape, strides, [&](std::int64_t o, const auto &off, std::int64_t n, const auto &inner) {
        for (std::int64_t i = 0; i < n; ++i) {
            const bool pick = pc[off[0] + i * inner[0]];
            const char *src = pick ? pa + (off[1] + i * inner[1]) * std::int64_t(esize)
                                   : pb + (off[2] + i * inner[2]) * std::int64_t(esize);
            std::memcpy(po + (o + i) * std::int64_t(esize), src, esize);
        }
    });
    return out;
}

Array operator+(const Array &a, const Array &b)
{
    return add(a, b);
}
Array operator-(const Array &a, const Array &b)
{
    return subtract(a, b);
}
Array operator*(const Array &a, const Array &b)
{
    return multiply(a, b);
}
Array operator/(const Array &a, const Array &b)
{
    return divide(a, b);
}
Array operator-(const Array &a)
{
    return negative(a);
}

// The zero is a scalar of the array's own type, so the result is not promoted.
Array negative(const Array &a)
{
    return subtract(zeros({}, a.dtype()), a);
}

Array abs(const Array &a)
{
    // The magnitude of a complex value is real, hence a float32 result. hypot() avoids the
    // overflow that squaring large parts would cause.
    if (a.dtype() == Dtype::complex64) {
        Array out = Array::empty(a.shape(), Dtype::float32);
        const auto *p = a.data<complex64_t>();
        auto *o = static_cast<float *>(out.raw_mutable());
        for (std::int64_t i = 0; i < a.size(); ++i) {
            o[i] = std::hypot(p[i].real(), p[i].imag());
        }
        return out;
    }
    if (!is_floating(a.dtype())) {
        // Integers stay integers: unary_float() would turn them into float32, which cannot hold
        // every integer above 2^24.
        return where(less(a, zeros({}, a.dtype())), negative(a), a);
    }
    return unary_float(a, "abs", [](auto x) { return std::fabs(x); });
}

Array square(const Array &a)
{
    return multiply(a, a);
}
Array sqrt(const Array &a)
{
    return unary_float(a, "sqrt", [](auto x) { return std::sqrt(x); });
}
Array rsqrt(const Array &a)
{
    return unary_float(a, "rsqrt", [](auto x) { return decltype(x)(1) / std::sqrt(x); });
}
Array exp(const Array &a)
{
    return unary_float(a, "exp", [](auto x) { return std::exp(x); });
}
Array log(const Array &a)
{
    return unary_float(a, "log", [](auto x) { return std::log(x); });
}
Array log10(const Array &a)
{
    return unary_float(a, "log10", [](auto x) { return std::log10(x); });
}
Array sin(const Array &a)
{
    return unary_float(a, "sin", [](auto x) { return std::sin(x); });
}
Array cos(const Array &a)
{
    return unary_float(a, "cos", [](auto x) { return std::cos(x); });
}
Array sigmoid(const Array &a)
{
    return unary_float(a, "sigmoid", [](auto x) { return decltype(x)(1) / (decltype(x)(1) + std::exp(-x)); });
}
// Equals x times sigmoid(x). For large negative x the divisor grows faster than x, which brings
// the result towards 0.
Array silu(const Array &a)
{
    return unary_float(a, "silu", [](auto x) { return x / (decltype(x)(1) + std::exp(-x)); });
}
// In the default rounding mode ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
Array round(const Array &a)
{
    if (!is_floating(a.dtype())) {
        return a;
    }
    return unary_float(a, "round", [](auto x) { return std::nearbyint(x); });
}
// The bounds are converted to the array's type so that the result keeps it; on integers a bound of
// 2.7 acts as 2. The upper bound is applied last and wins if the two cross.
Array clip(const Array &a, double low, double high)
{
    return minimum(maximum(a, Array(low, a.dtype())), Array(high, a.dtype()));
}

// ---- Reductions ---------------------------------------------------------------------------

Array sum(const Array &a, int axis, bool keepdims)
{
    return reduce(a, axis, keepdims, Reduce::sum, "sum");
}
Array max(const Array &a, int axis, bool keepdims)
{
    return reduce(a, axis, keepdims, Reduce::max, "max");
}
Array min(const Array &a, int axis, bool keepdims)
{
    return reduce(a, axis, keepdims, Reduce::min, "min");
}
// The total stays in float32 or float64 until after the division. Summed directly as float16 it
// would be narrowed first, and 100000 ones would pass the largest float16, 65504, although their
// mean is 1.
Array mean(const Array &a, int axis, bool keepdims)
{
    const int ax = normalised_axis(axis, a.ndim(), "mean");
    const Dtype out = float_result_type(a.dtype());
    const Array total = sum(astype(a, float_compute_type(a.dtype())), ax, keepdims);
    return astype(divide(total, Array(double(a.shape()[std::size_t(ax)]), total.dtype())), out);
}
// Flattening makes one axis of everything, and reducing that leaves a scalar. An empty array fails
// in reduce().
Array max(const Array &a)
{
    return reshape(max(flatten(a), 0), {});
}
Array min(const Array &a)
{
    return reshape(min(flatten(a), 0), {});
}
Array sum(const Array &a)
{
    return reshape(sum(flatten(a), 0), {});
}

Array argmax(const Array &a, int axis_in, bool keepdims)
{
    const int axis = normalised_axis(axis_in, a.ndim(), "argmax");
    const Axis3 s = split_axis(a.shape(), axis);
    if (s.n == 0) {
        fail("[argmax] cannot reduce an empty axis");
    }
    const Array ca = astype(a, a.dtype() == Dtype::float64 ? Dtype::float64 : Dtype::float32);
    Array out = Array::empty(reduced_shape(a.shape(), axis, keepdims), Dtype::uint32);
    auto *o = static_cast<std::uint32_t *>(out.raw_mutable());
    dispatch_real(ca.dtype(), "argmax", [&](auto tag) {
        using T = typename decltype(tag)::type;
        const T *p = static_cast<const T *>(ca.raw());
        for (std::int64_t i = 0; i < s.outer; ++i) {
            for (std::int64_t k = 0; k < s.inner; ++k) {
                // Elements along the axis lie `inner` apart, so `base` fixes the outer and inner
                // position and j * s.inner walks the axis.
                const T *base = p + i * s.n * s.inner + k;
                std::int64_t best = 0;
                for (std::int64_t j = 1; j < s.n; ++j) {
                    // Only a strictly larger element replaces the best one, so the first of equal
                    // elements wins: 3, 7, 7 gives 1.
                    if (base[j * s.inner] > base[best * s.inner]) {
                        best = j;
                    }
                }
                o[i * s.inner + k] = std::uint32_t(best);
            }
        }
    });
    return out;
}

Array logsumexp(const Array &a, int axis_in, bool keepdims)
{
    const int axis = normalised_axis(axis_in, a.ndim(), "logsumexp");
    const Axis3 s = split_axis(a.shape(), axis);
    const Array ca = astype(a, Dtype::float32);
    Array out = Array::empty(reduced_shape(a.shape(), axis, keepdims), Dtype::float32);
    const auto *p = static_cast<const float *>(ca.raw());
    auto *o = static_cast<float *>(out.raw_mutable());
    std::vector<float> row(std::size_t(s.n));
    for (std::int64_t i = 0; i < s.outer; ++i) {
        for (std::int64_t k = 0; k < s.inner; ++k) {
            const float *base = p + i * s.n * s.inner + k;
            // With nothing after the axis its elements lie side by side and are read in place.
            // Otherwise each column is gathered into `row` first, as logsumexp_row() needs
            // contiguous input.
            if (s.inner == 1) {
                o[i] = logsumexp_row(base, s.n);
                continue;
            }
            for (std::int64_t j = 0; j < s.n; ++j) {
                row[std::size_t(j)] = base[j * s.inner];
            }
            o[i * s.inner + k] = logsumexp_row(row.data(), s.n);
        }
    }
    return astype(out, float_result_type(a.dtype()));
}

// The rows are computed in float32 for every input type, float64 included. `precise` returns that
// result as it is instead of casting it to the input's floating type.
Array softmax(const Array &a, int axis, bool precise)
{
    const Array out = along_rows(a, axis, "softmax", softmax_row);
    return precise ? out : astype(out, float_result_type(a.dtype()));
}

// Stays in logarithms, so an entry whose softmax would underflow to 0 keeps a finite value: 0 and
// -200 give about 0 and -200, where taking the log of the softmax would give -inf.
Array log_softmax(const Array &a, int axis)
{
    const Array out = along_rows(a, axis, "log_softmax", [](const float *x, float *y, std::int64_t n) {
        const float l = logsumexp_row(x, n);
        for (std::int64_t i = 0; i < n; ++i) {
            y[i] = x[i] - l;
        }
    });
    return astype(out, float_result_type(a.dtype()));
}

// ---- Linear algebra -----------------------------------------------------------------------

namespace {

// One operand of a product as the BLAS sees it: float32 elements of [batch..., rows, cols],
// possibly stored transposed (the source of a swapped array, read in place).
struct Operand {
    Array storage; // contiguous float32
    bool transposed = false;
    std::int64_t rows = 0, cols = 0;
    Shape batch;
};

// Prepares one side of a product. A swapped array hands over its source with the flag set, so its
// transposed copy is not made, while rows, cols and batch still describe the array as it reads.
// Needs at least two dimensions; matmul() turns vectors into matrices first.
Operand operand(const Array &x, Dtype compute)
{
    Operand op;
    if (const Array *source = x.swapped_source()) {
        op.storage = astype(*source, compute);
        op.transposed = true;
    } else {
        op.storage = astype(x, compute);
    }
    op.rows = x.shape(-2);
    op.cols = x.shape(-1);
    op.batch = Shape(x.shape().begin(), x.shape().end() - 2);
    return op;
}

// Computes c = a * b + beta * c for one pair of matrices. The leading dimensions count the
// elements from one stored row to the next. With beta 0 BLAS does not read `c`, so it may be
// unset; with beta 1 the product is added to it, as the tiles in quantized_matmul() need.
void gemm(Dtype compute, bool ta, bool tb, std::int64_t m, std::int64_t n, std::int64_t k, const void *a,
          std::int64_t lda, const void *b, std::int64_t ldb, float beta, void *c, std::int64_t ldc)
{
    if (m == 0 || n == 0) {
        return;
    }
    if (compute == Dtype::float64) {
        cblas_dgemm(CblasRowMajor, ta ? CblasTrans : CblasNoTrans, tb ? CblasTrans : CblasNoTrans, blasint(m),
                    blasint(n), blasint(k), 1.0, static_cast<const double *>(a), blasint(lda),
                    static_cast<const double *>(b), blasint(ldb), double(beta), static_cast<double *>(c), blasint(ldc));
    } else {
        cblas_sgemm(CblasRowMajor, ta ? CblasTrans : CblasNoTrans, tb ? CblasTrans : CblasNoTrans, blasint(m),
                    blasint(n), blasint(k), 1.0f, static_cast<const float *>(a), blasint(lda),
                    static_cast<const float *>(b), blasint(ldb), beta, static_cast<float *>(c), blasint(ldc));
    }
}

} // namespace

// Multiplies over the last two axes and broadcasts the ones before. A vector counts as a row on
// the left and as a column on the right, and the axis added for it is dropped at the end, so two
// vectors give a scalar.
Array matmul(const Array &a_in, const Array &b_in)
{
    if (a_in.ndim() == 0 || b_in.ndim() == 0) {
        fail("[matmul] operands must have at least one dimension");
    }
    const bool a_vector = a_in.ndim() == 1;
    const bool b_vector = b_in.ndim() == 1;
    const Array a = a_vector ? reshape(a_in, {1, a_in.shape(0)}) : a_in;
    const Array b = b_vector ? reshape(b_in, {b_in.shape(0), 1}) : b_in;
    const Dtype common = promote_types(a.dtype(), b.dtype());
    if (!is_floating(common)) {
        fail(std::string("[matmul] only floating types are supported, not ") + dtype_name(common));
    }
    const Dtype compute = float_compute_type(common);
    const Operand A = operand(a, compute);
    const Operand B = operand(b, compute);
    if (A.cols != B.rows) {
        fail("[matmul] shapes " + shape_text(a_in.shape()) + " and " + shape_text(b_in.shape()) +
             " cannot be multiplied");
    }
    const std::int64_t m = A.rows, n = B.cols, k = A.cols;
    const Shape batch = broadcast_shapes(A.batch, B.batch, "matmul");
    Shape out_shape = batch;
    out_shape.push_back(m);
    out_shape.push_back(n);
    Array out = Array::empty(out_shape, compute);
    const std::size_t esize = size_of(compute);
    const auto *pa = static_cast<const char *>(A.storage.raw());
    const auto *pb = static_cast<const char *>(B.storage.raw());
    auto *po = static_cast<char *>(out.raw_mutable());
    // The row length as stored, not as read: a transposed m x k operand lies in memory as k rows
    // of m elements.
    const std::int64_t lda = A.transposed ? m : k;
    const std::int64_t ldb = B.transposed ? k : n;
    // When all left matrices meet the same right one, their rows can be stacked: (8, 3, 4) times
    // (4, 5) becomes one 24 x 4 by 4 x 5 product instead of eight. A transposed left operand
    // stores its columns contiguously, not its rows, so it cannot be stacked this way.
    if (element_count(B.batch) == 1 && !A.transposed && A.batch == batch) {
        // The right operand is one matrix: fold the left operand's batch into its rows.
        gemm(compute, false, B.transposed, element_count(batch) * m, n, k, pa, lda, pb, ldb, 0.0f, po, n);
    } else {
        const Shape sa = broadcast_strides(A.batch, batch);
        const Shape sb = broadcast_strides(B.batch, batch);
        const std::int64_t count = element_count(batch);
        std::vector<std::int64_t> index(batch.size(), 0);
        // These count whole matrices, not elements. A broadcast batch axis has stride 0 and uses
        // its matrix again: for batches (2, 1) and (3), `oa` runs 0 0 0 1 1 1 and `ob` runs 0 1 2
        // 0 1 2.
        std::int64_t oa = 0, ob = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            gemm(compute, A.transposed, B.transposed, m, n, k, pa + oa * m * k * std::int64_t(esize), lda,
                 pb + ob * k * n * std::int64_t(esize), ldb, 0.0f, po + i * m * n * std::int64_t(esize), n);
            for (int d = int(batch.size()) - 1; d >= 0; --d) {
                oa += sa[std::size_t(d)];
                ob += sb[std::size_t(d)];
                if (++index[std::size_t(d)] < batch[std::size_t(d)]) {
                    break;
                }
                oa -= sa[std::size_t(d)] * batch[std::size_t(d)];
                ob -= sb[std::size_t(d)] * batch[std::size_t(d)];
                index[std::size_t(d)] = 0;
            }
        }
    }
    Array result = astype(out, common);
    // The row axis goes first, while both matrix axes are still there for -2 to name; the column
    // axis is last in either case.
    if (a_vector) {
        result = squeeze(result, -2);
    }
    if (b_vector) {
        result = squeeze(result, -1);
    }
    return result;
}

// Returns beta * c + alpha * (a @ b) and skips the factors that are 1. Each factor takes the type
// of the array it scales, so it does not promote it.
Array addmm(const Array &c, const Array &a, const Array &b, float alpha, float beta)
{
    Array product = matmul(a, b);
    if (alpha != 1.0f) {
        product = multiply(product, Array(double(alpha), product.dtype()));
    }
    const Array term = beta == 1.0f ? c : multiply(c, Array(double(beta), c.dtype()));
    return add(term, product);
}

// Evaluates the expression as one batched matrix product. Indices are sorted by where they occur:
// in both operands and the output (batch), in both operands only (contract), or in one operand and
// the output (free). The operands are rearranged to [batch, free, contract] and [batch, contract,
// free], multiplied, and the product is unfolded and put in output order.
Array einsum(const std::string &subscripts, const Array &a_in, const Array &b_in)
{
    const auto arrow = subscripts.find("->");
    const auto comma = subscripts.find(',');
    if (arrow == std::string::npos || comma == std::string::npos || comma > arrow) {
        fail("[einsum] expected two operands and an output, as in \"ij,jk->ik\"");
    }
    std::string sa = subscripts.substr(0, comma);
    std::string sb = subscripts.substr(comma + 1, arrow - comma - 1);
    const std::string so = subscripts.substr(arrow + 2);
    if (int(sa.size()) != a_in.ndim() || int(sb.size()) != b_in.ndim()) {
        fail("[einsum] the subscripts " + subscripts + " do not match the operands' dimensions");
    }
    // The lookups below find the first match in a string, so a repeated index would name the same
    // axis twice. The output is held to this too.
    for (const std::string *s : std::array<const std::string *, 3>{&sa, &sb, &so}) {
        for (std::size_t i = 0; i < s->size(); ++i) {
            if (s->find((*s)[i], i + 1) != std::string::npos) {
                fail("[einsum] repeated index within one operand is not supported: " + subscripts);
            }
        }
    }
    Array a = a_in, b = b_in;
    // Indices of one operand only and not in the output are summed away first.
    const auto drop_lonely = [&](Array &x, std::string &s, const std::string &other) {
        // Goes from the last axis down, so that erasing one leaves the positions still to be
        // visited unchanged. In "ij,k->ik" the index j is summed out of the first operand.
        for (int i = int(s.size()) - 1; i >= 0; --i) {
            if (other.find(s[i]) == std::string::npos && so.find(s[i]) == std::string::npos) {
                x = sum(x, i);
                s.erase(std::size_t(i), 1);
            }
        }
    };
    drop_lonely(a, sa, sb);
    drop_lonely(b, sb, sa);
    std::map<char, std::int64_t> size;
    for (std::size_t i = 0; i < sa.size(); ++i) {
        size[sa[i]] = a.shape()[i];
    }
    for (std::size_t i = 0; i < sb.size(); ++i) {
        const auto at = size.find(sb[i]);
        // Sizes must be equal; a size of 1 is not stretched as in broadcasting.
        if (at != size.end() && at->second != b.shape()[i]) {
            fail("[einsum] index " + std::string(1, sb[i]) + " has different sizes in the two operands");
        }
        size[sb[i]] = b.shape()[i];
    }
    std::string batch, contract, free_a, free_b;
    // An index found only in the first operand must be in the output by now, as the others have
    // been summed away. For "bij,bjk->bik" this leaves b as batch, j to contract, and i and k
    // free.
    for (const char c : sa) {
        const bool in_b = sb.find(c) != std::string::npos;
        const bool in_out = so.find(c) != std::string::npos;
        (in_b ? (in_out ? batch : contract) : free_a) += c;
    }
    for (const char c : sb) {
        if (sa.find(c) == std::string::npos) {
            free_b += c;
        }
    }
    // The three groups hold just the operand indices that the output names, so a different total
    // means it names one found in neither operand.
    if (batch.size() + free_a.size() + free_b.size() != so.size()) {
        fail("[einsum] every output index must appear in an operand: " + subscripts);
    }
    // Lists for each index of `to` its axis in `from`, which is the form transpose() takes: from
    // "ij" to "ji" gives 1, 0.
    const auto order = [](const std::string &from, const std::string &to) {
        std::vector<int> axes;
        for (const char c : to) {
            axes.push_back(int(from.find(c)));
        }
        return axes;
    };
    const auto product = [&](const std::string &s) {
        std::int64_t n = 1;
        for (const char c : s) {
            n *= size[c];
        }
        return n;
    };
    // An empty group has the product 1, so the three axes are there in every case: "ij,jk->ik"
    // becomes (1, I, J) times (1, J, K).
    const Array ta = reshape(transpose(a, order(sa, batch + free_a + contract)),
                             {product(batch), product(free_a), product(contract)});
    const Array tb = reshape(transpose(b, order(sb, batch + contract + free_b)),
                             {product(batch), product(contract), product(free_b)});
    const Array r = matmul(ta, tb);
    Shape shape;
    const std::string produced = batch + free_a + free_b;
    for (const char c : produced) {
        shape.push_back(size[c]);
    }
    return transpose(reshape(r, shape), order(produced, so));
}

// ---- Quantisation -------------------------------------------------------------------------

namespace {

// A word holds 32 / bits values, and packing and unpacking handle whole words, so a group has to
// fill its words: at 4 bits its size must be a multiple of 8.
void check_quantization(int group_size, int bits, const char *name)
{
    if (bits != 2 && bits != 4 && bits != 8) {
        fail(std::string("[") + name + "] " + std::to_string(bits) + " bits are not supported (2, 4 or 8)");
    }
    if (group_size <= 0 || group_size % (32 / bits) != 0) {
        fail(std::string("[") + name + "] a group size of " + std::to_string(group_size) + " is not supported");
    }
}

// Expands rows [row0, row1) of a packed matrix (words per row `wpr`) into float32 values.
void dequantize_rows(const std::uint32_t *w, const float *scales, const float *biases, std::int64_t row0,
                     std::int64_t row1, std::int64_t wpr, std::int64_t groups, int group_size, int bits, float *out)
{
    const int per_word = 32 / bits;
    const std::uint32_t mask = (1u << bits) - 1u;
    const std::int64_t width = wpr * per_word;
    const std::int64_t words_per_group = group_size / per_word;
    for (std::int64_t r = row0; r < row1; ++r) {
        const std::uint32_t *wr = w + r * wpr;
        // Rows are written relative to row0, so a tile from the middle of the matrix starts at the
        // beginning of `out`.
        float *o = out + (r - row0) * width;
        for (std::int64_t g = 0; g < groups; ++g) {
            const float scale = scales[r * groups + g];
            const float bias = biases[r * groups + g];
            for (std::int64_t k = 0; k < words_per_group; ++k) {
                // Values come from the low bits up, the order in which quantize() packs them: at 4
                // bits the word 0x21 yields 1, then 2, then six zeros.
                std::uint32_t word = wr[g * words_per_group + k];
                for (int j = 0; j < per_word; ++j) {
                    *o++ = scale * float(word & mask) + bias;
                    word >>= bits;
                }
            }
        }
    }
}

// A packed weight whose parts have been found to fit, with any leading axes folded into `rows`.
// Each row has `wpr` words and `groups` scales and biases. The arrays are members so that
// converted scales and biases live as long as the pointers taken from them.
struct QuantizedView {
    Array w, scales, biases; // uint32, float32, float32
    std::int64_t rows = 0, wpr = 0, groups = 0;
};

QuantizedView quantized_view(const Array &w, const Array &scales, const Array &biases, int group_size, int bits,
                             const char *name)
{
    check_quantization(group_size, bits, name);
    if (w.dtype() != Dtype::uint32) {
        fail(std::string("[") + name + "] the packed weight must be uint32");
    }
    if (w.ndim() < 2 || scales.shape() != biases.shape() || scales.ndim() != w.ndim()) {
        fail(std::string("[") + name + "] weight " + shape_text(w.shape()) + ", scales " + shape_text(scales.shape()) +
             " and biases " + shape_text(biases.shape()) + " do not fit");
    }
    QuantizedView v;
    v.wpr = w.shape(-1);
    // An empty last axis would divide by zero; with the divisor raised to 1 the row count comes
    // out as 0.
    v.rows = w.size() / std::max<std::int64_t>(v.wpr, 1);
    v.groups = scales.shape(-1);
    // The words and the groups must describe the same row width: 8 words at 4 bits are 64 values,
    // which fits one group of 64 or two of 32.
    if (v.groups * group_size != v.wpr * (32 / bits) || scales.size() != v.rows * v.groups) {
        fail(std::string("[") + name + "] weight " + shape_text(w.shape()) + " and scales " +
             shape_text(scales.shape()) + " do not fit groups of " + std::to_string(group_size) + " at " +
             std::to_string(bits) + " bits");
    }
    v.w = w;
    v.scales = astype(scales, Dtype::float32);
    v.biases = astype(biases, Dtype::float32);
    return v;
}

} // namespace

// Packs each run of `group_size` values on the last axis into integers of `bits` bits with a scale
// and bias of its own, read back as scale * q + bias. At 2 bits a range of -1 to 2 gives scale 1,
// so 0.4 is stored as round(1.4) = 1 and comes back as 0.
Quantized quantize(const Array &w, int group_size, int bits)
{
    check_quantization(group_size, bits, "quantize");
    if (!is_floating(w.dtype()) || w.ndim() < 1 || w.shape(-1) % group_size != 0) {
        fail("[quantize] the last axis of a floating array must be a multiple of the group size " +
             std::to_string(group_size));
    }
    const Array f = astype(w, Dtype::float32);
    const std::int64_t n = f.shape(-1);
    const std::int64_t rows = n == 0 ? 0 : f.size() / n;
    const std::int64_t groups = n / group_size;
    const int per_word = 32 / bits;
    const float levels = float((1 << bits) - 1);
    Shape wshape = w.shape(), sshape = w.shape();
    wshape.back() = n / per_word;
    sshape.back() = groups;
    Array packed = Array::empty(wshape, Dtype::uint32);
    Array scales = Array::empty(sshape, Dtype::float32);
    Array biases = Array::empty(sshape, Dtype::float32);
    const auto *p = static_cast<const float *>(f.raw());
    auto *pw = static_cast<std::uint32_t *>(packed.raw_mutable());
    auto *ps = static_cast<float *>(scales.raw_mutable());
    auto *pbias = static_cast<float *>(biases.raw_mutable());
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t g = 0; g < groups; ++g) {
            const float *x = p + r * n + g * group_size;
            float lo = x[0], hi = x[0];
            for (int i = 1; i < group_size; ++i) {
                lo = std::min(lo, x[i]);
                hi = std::max(hi, x[i]);
            }
            // The group's minimum is the offset (q = 0) and the range is spread over all levels.
            const float scale = std::max((hi - lo) / levels, 1e-7f);
            // A group of equal values has no range, so the lower limit on the scale keeps the
            // division below from being 0 / 0. Such a group stores zeros and reads back as its
            // bias.
            const float bias = lo;
            ps[r * groups + g] = scale;
            pbias[r * groups + g] = bias;
            std::uint32_t *out = pw + (r * n + g * group_size) / per_word;
            for (int i = 0; i < group_size; i += per_word) {
                std::uint32_t word = 0;
                for (int j = 0; j < per_word; ++j) {
                    // The clamp holds the number within its bits; a larger one would spill into
                    // the next value of the word.
                    const float q = std::clamp(std::nearbyint((x[i + j] - bias) / scale), 0.0f, levels);
                    word |= std::uint32_t(q) << (j * bits);
                }
                out[i / per_word] = word;
            }
        }
    }
    return {packed, astype(scales, w.dtype()), astype(biases, w.dtype())};
}

// Unpacks all rows in one call and returns the values in the type of the scales, which quantize()
// set to that of the original weight.
Array dequantize(const Array &w, const Array &scales, const Array &biases, int group_size, int bits)
{
    const QuantizedView v = quantized_view(w, scales, biases, group_size, bits, "dequantize");
    Shape shape = w.shape();
    shape.back() = v.wpr * (32 / bits);
    Array out = Array::empty(shape, Dtype::float32);
    dequantize_rows(v.w.data<std::uint32_t>(), v.scales.data<float>(), v.biases.data<float>(), 0, v.rows, v.wpr,
                    v.groups, group_size, bits, static_cast<float *>(out.raw_mutable()));
    return astype(out, scales.dtype());
}

// Multiplies by a packed matrix without expanding it whole: a tile of rows is unpacked into
// `scratch`, used in one product and then overwritten by the next. With `transpose` the result is
// x @ w^T, where each weight row makes one output; without it the result is x @ w.
Array quantized_matmul(const Array &x, const Array &w, const Array &scales, const Array &biases, bool transpose,
                       int group_size, int bits, const std::string &mode)
{
    if (mode != "affine") {
        fail("[quantized_matmul] the mode \"" + mode + "\" is not supported");
    }
    if (w.ndim() != 2) {
        fail("[quantized_matmul] the packed weight must be a matrix");
    }
    const QuantizedView v = quantized_view(w, scales, biases, group_size, bits, "quantized_matmul");
    const std::int64_t width = v.wpr * (32 / bits); // expanded columns of w
    const std::int64_t in = transpose ? width : v.rows;
    const std::int64_t out_n = transpose ? v.rows : width;
    if (x.ndim() < 1 || x.shape(-1) != in) {
        fail("[quantized_matmul] an input of shape " + shape_text(x.shape()) + " does not fit a weight of " +
             std::to_string(in) + " inputs");
    }
    const Array fx = astype(x, Dtype::float32);
    const std::int64_t m = in == 0 ? 0 : fx.size() / in;
    Shape out_shape = x.shape();
    out_shape.back() = out_n;
    Array out = Array::empty(out_shape, Dtype::float32);
    auto *po = static_cast<float *>(out.raw_mutable());
    const auto *px = static_cast<const float *>(fx.raw());
    // Expand a tile of weight rows at a time into a counted scratch array.
    const std::int64_t tile =
        std::max<std::int64_t>(1, std::min<std::int64_t>(v.rows, (1 << 20) / std::max<std::int64_t>(width, 1)));
    // A tile holds at most 2^20 values, or a single row where that is wider: a width of 4096 gives
    // tiles of up to 256 rows.
    Array scratch = Array::empty({tile, width}, Dtype::float32);
    auto *ps = static_cast<float *>(scratch.raw_mutable());
    // Without `transpose` each tile adds its share to every output, so they have to start at zero.
    // The transposed case writes each output once.
    if (!transpose && m > 0) {
        std::fill(po, po + m * out_n, 0.0f);
    }
    for (std::int64_t r0 = 0; r0 < v.rows; r0 += tile) {
        const std::int64_t r1 = std::min(v.rows, r0 + tile);
        dequantize_rows(v.w.data<std::uint32_t>(), v.scales.data<float>(), v.biases.data<float>(), r0, r1, v.wpr,
                        v.groups, group_size, bits, ps);
        if (m == 0) {
            continue;
        }
        // With `transpose` the rows r0 to r1 produce just those output columns, so writing starts
        // at po + r0 and moves on by the full out_n per row. Otherwise the tile takes the matching
        // inputs, from px + r0, and reaches all output columns.
        if (transpose) {
            // out[:, r0:r1] = x @ tile^T
            gemm(Dtype::float32, false, true, m, r1 - r0, width, px, in, ps, width, 0.0f, po + r0, out_n);
        } else {
            // out += x[:, r0:r1] @ tile
            gemm(Dtype::float32, false, false, m, width, r1 - r0, px + r0, in, ps, width, 1.0f, po, out_n);
        }
    }
    return astype(out, scales.dtype());
}

// ---- Neural-network operations -----------------------------------------------------------

Array layer_norm(const Array &x, const std::optional<Array> &weight, const std::optional<Array> &bias, float eps)
{
    if (x.ndim() == 0) {
        fail("[layer_norm] the input must have at least one dimension");
    }
    const std::int64_t n = x.shape(-1);
    // An optional weight or bias must be a vector with one value per element of the last axis. One
    // that is absent stays absent, and its step is left out below.
    const auto check = [&](const std::optional<Array> &p, const char *what) {
        if (p && (p->ndim() != 1 || p->shape(0) != n)) {
            fail(std::string("[layer_norm] the ") + what + " of shape " + shape_text(p->shape()) +
                 " does not fit an input of shape " + shape_text(x.shape()));
        }
        return p ? std::optional<Array>(astype(*p, Dtype::float32)) : std::nullopt;
    };
    const std::optional<Array> w = check(weight, "weight");
    const std::optional<Array> b = check(bias, "bias");
    const Array fx = astype(x, Dtype::float32);
    Array out = Array::empty(x.shape(), Dtype::float32);
    const auto *p = static_cast<const float *>(fx.raw());
    auto *o = static_cast<float *>(out.raw_mutable());
    const float *pw = w ? w->data<float>() : nullptr;
    const float *pb = b ? b->data<float>() : nullptr;
    const std::int64_t rows = n == 0 ? 0 : fx.size() / n;
    for (std::int64_t r = 0; r < rows; ++r) {
        const float *xr = p + r * n;
        float *yr = o + r * n;
        // The mean takes a first pass and the squared distances from it a second, both added up in
        // double. The variance divides by n, not n - 1.
        double total = 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            total += xr[i];
        }
        const float mu = float(total / double(n));
        double squares = 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            const double d = double(xr[i] - mu);
            squares += d * d;
        }
        // A positive `eps` keeps the root above zero for a row of equal values, whose variance is
        // 0; such a row becomes zeros before the weight and bias apply.
        const float inv = 1.0f / std::sqrt(float(squares / double(n)) + eps);
        for (std::int64_t i = 0; i < n; ++i) {
            float y = (xr[i] - mu) * inv;
            if (pw) {
                y *= pw[i];
            }
            if (pb) {
                y += pb[i];
            }
            yr[i] = y;
        }
    }
    return astype(out, x.dtype());
}

// Computes softmax(scale * q @ k^T + mask) @ v in float32 and returns the type of the queries.
// Axes before the last two are batch axes, broadcast by matmul().
Array scaled_dot_product_attention(const Array &q, const Array &k, const Array &v, float scale,
                                   const std::optional<Array> &mask)
{
    if (q.ndim() < 2 || k.ndim() != q.ndim() || v.ndim() != q.ndim()) {
        fail("[scaled_dot_product_attention] queries, keys and values must have the same number of dimensions");
    }
    // The keys are cast before they are swapped. Casting a swapped array to another type would
    // write it out, while matmul() reads the source of a swapped one in place.
    Array s = matmul(astype(q, Dtype::float32), swapaxes(astype(k, Dtype::float32), -1, -2));
    s = multiply(s, Array(scale));
    // The mask is added to the scores, so 0 leaves a pair alone and -inf gives it a weight of 0 in
    // the softmax.
    if (mask) {
        s = add(s, astype(*mask, Dtype::float32));
    }
    const Array p = softmax(s, -1, true);
    return astype(matmul(p, astype(v, Dtype::float32)), q.dtype());
}

// Slides the kernel, unflipped, along the length axis of a channels-last input. Padding is not
// written out: kernel positions that fall outside the input are skipped, which counts them as
// zeros.
Array conv1d(const Array &input, const Array &weight, int stride, int padding, int dilation, int groups)
{
    if (input.ndim() != 3 || weight.ndim() != 3) {
        fail("[conv1d] the input must be [N, L, C] and the weight [C_out, K, C_in / groups]");
    }
    const std::int64_t batch = input.shape(0), length = input.shape(1), c_in = input.shape(2);
    const std::int64_t c_out = weight.shape(0), kernel = weight.shape(1), c_group = weight.shape(2);
    if (stride < 1 || dilation < 1 || padding < 0 || groups < 1 || c_in % groups != 0 || c_out % groups != 0 ||
        c_group != c_in / groups) {
        fail("[conv1d] an input of shape " + shape_text(input.shape()) + " does not fit a weight of shape " +
             shape_text(weight.shape()) + " in " + std::to_string(groups) + " groups");
    }
    // The stretch of input a dilated kernel covers: 3 taps at dilation 2 cover 5 steps. An input
    // of 10 with padding 2 and stride 2 then gives (14 - 5) / 2 + 1 = 5 outputs.
    const std::int64_t span = std::int64_t(dilation) * (kernel - 1) + 1;
    const std::int64_t out_len = (length + 2 * padding - span) / stride + 1;
    // The length above cannot show this case, as integer division rounds towards zero: one step
    // too few at stride 2 gives -1 / 2 + 1 = 1.
    if (length + 2 * padding < span) {
        fail("[conv1d] the input of " + std::to_string(length) + " steps is shorter than the kernel");
    }
    const Dtype common = promote_types(input.dtype(), weight.dtype());
    const Array x = astype(input, Dtype::float32);
    const Array w = astype(weight, Dtype::float32);
    // The depthwise loop adds into the output, so it has to start from zeros.
    Array out = zeros({batch, out_len, c_out}, Dtype::float32);
    const auto *px = x.data<float>();
    const auto *pw = w.data<float>();
    auto *po = static_cast<float *>(out.raw_mutable());
    const std::int64_t out_per_group = c_out / groups;
    if (c_group == 1 && out_per_group == 1) {
        // Depthwise: one filter per channel; the kernel is read as [K, C] for channel-inner loops.
        const Array wt = transpose(reshape(w, {c_out, kernel}));
        const auto *pk = static_cast<const float *>(wt.raw());
        for (std::int64_t b = 0; b < batch; ++b) {
            for (std::int64_t t = 0; t < out_len; ++t) {
                float *o = po + (b * out_len + t) * c_out;
                for (std::int64_t kk = 0; kk < kernel; ++kk) {
                    // The input step under tap kk for output t. With padding 2 and dilation 2,
                    // output 0 meets steps -2, 0 and 2, and the first is skipped as padding.
                    const std::int64_t at = t * stride - padding + kk * dilation;
                    if (at < 0 || at >= length) {
                        continue;
                    }
                    const float *xi = px + (b * length + at) * c_in;
                    const float *wk = pk + kk * c_out;
                    for (std::int64_t c = 0; c < c_out; ++c) {
                        o[c] += xi[c] * wk[c];
                    }
                }
            }
        }
    } else {
        for (std::int64_t b = 0; b < batch; ++b) {
            for (std::int64_t t = 0; t < out_len; ++t) {
                float *o = po + (b * out_len + t) * c_out;
                for (std::int64_t co = 0; co < c_out; ++co) {
                    // Output channels are shared out evenly among the groups, and each group reads
                    // its own run of input channels. With 4 inputs, 8 outputs and 2 groups, output
                    // 5 belongs to group 1 and reads channels 2 and 3.
                    const std::int64_t g = co / out_per_group;
                    float acc = 0.0f;
                    for (std::int64_t kk = 0; kk < kernel; ++kk) {
                        const std::int64_t at = t * stride - padding + kk * dilation;
                        if (at < 0 || at >= length) {
                            continue;
                        }
                        const float *xi = px + (b * length + at) * c_in + g * c_group;
                        const float *wk = pw + (co * kernel + kk) * c_group;
                        for (std::int64_t ci = 0; ci < c_group; ++ci) {
                            acc += xi[ci] * wk[ci];
                        }
                    }
                    o[co] = acc;
                }
            }
        }
    }
    return astype(out, is_floating(common) ? common : Dtype::float32);
}

// ---- FFT ----------------------------------------------------------------------------------

Array rfft(const Array &a, int n, int axis)
{
    // The real transform of KISS FFT takes even lengths only. It returns n / 2 + 1 bins, since the
    // rest of a real signal's spectrum mirrors them.
    if (n <= 0 || n % 2 != 0) {
        fail("[rfft] the length must be even and positive, not " + std::to_string(n));
    }
    if (a.dtype() == Dtype::complex64) {
        fail("[rfft] the input must be real");
    }
    const int ax = normalised_axis(axis, a.ndim(), "rfft");
    const bool move = ax != a.ndim() - 1;
    const Array moved = astype(move ? swapaxes(a, ax, -1) : a, Dtype::float32);
    const std::int64_t length = moved.shape(-1);
    const std::int64_t rows = length == 0 ? (moved.size() == 0 ? 0 : 0) : moved.size() / length;
    Shape shape = moved.shape();
    shape.back() = n / 2 + 1;
    // Counted from the output shape, so an input whose axis is empty still gets its rows, each the
    // transform of zeros.
    const std::int64_t row_count = element_count(shape) / (n / 2 + 1);
    Array out = Array::empty(shape, Dtype::complex64);
    // Given no memory of the caller's, kiss_fftr_alloc() allocates the plan itself, so it has to
    // be released with kiss_fftr_free(). One plan serves all rows.
    kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    if (cfg == nullptr) {
        fail("[rfft] unable to set up an FFT of length " + std::to_string(n));
    }
    std::vector<kiss_fft_scalar> in(static_cast<std::size_t>(n));
    std::vector<kiss_fft_cpx> bins(static_cast<std::size_t>(n / 2 + 1));
    const auto *p = static_cast<const float *>(moved.raw());
    auto *o = static_cast<complex64_t *>(out.raw_mutable());
    // A longer axis is cut to n and a shorter one filled up with zeros: for n = 8, 5 samples are
    // followed by three zeros, and of 12 the first 8 are used.
    const std::int64_t copy = std::min<std::int64_t>(length, n);
    for (std::int64_t r = 0; r < row_count; ++r) {
        std::fill(in.begin(), in.end(), 0.0f);
        if (rows > 0) {
            std::copy(p + r * length, p + r * length + copy, in.begin());
        }
        kiss_fftr(cfg, in.data(), bins.data());
        for (int i = 0; i <= n / 2; ++i) {
            o[r * (n / 2 + 1) + i] = complex64_t(bins[std::size_t(i)].r, bins[std::size_t(i)].i);
        }
    }
    kiss_fftr_free(cfg);
    return move ? swapaxes(out, ax, -1) : out;
}

} // namespace rv
