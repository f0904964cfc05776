/*
 * Builds the list of malformed model folders, each with a name, a function that writes the folder
 * and the error text a loader should give for it. The table is put together from small writer
 * factories that stack up: raw bytes, a header with zero data, or whole tensors, each next to a
 * usable tokenizer.json. The tokenizer is read first, so it has to be good for the fault in the
 * weights to be the one reported. Building the table writes nothing; a folder appears when its
 * writer is called. Expected texts carry a {dir} placeholder, filled in when an actual error is
 * compared.
 */
#include "ModelMaker.h"

#include <utility>

namespace rv_models {

namespace {

namespace fs = std::filesystem;

const std::string weights_name = "model.safetensors";
const std::string tokenizer_name = "tokenizer.json";
// The tensor that most header cases damage. It appears both in the written header and in the
// expected text, so the two cannot drift apart.
const std::string input_weight = "encoder.input_linear.weight";
const std::string input_bias = "encoder.input_linear.bias";
const std::string not_granite = "these weights are not Granite Speech 5.0 470M";
// The common start of the safetensors reader's errors; a case appends its own reason. {dir} stays
// in the text until expected() fills it in.
const std::string invalid = "{dir}/model.safetensors is not a valid safetensors file: ";

// One tensor entry of a hand-written safetensors header; `fields` is the inside of its object.
std::string entry(const std::string &name, const std::string &fields)
{
    // Both strings are pasted in unescaped. `fields` brings its own braces, which lets a case put
    // something other than an object there, such as [].
    return "\"" + name + "\":" + fields;
}

// Pastes the vocabulary entries in as JSON text, so a case can choose ids that are too large or
// leave gaps. Quotes and escapes are up to the caller.
std::string raw_tokenizer(const std::string &vocab)
{
    return "{\"model\":{\"vocab\":{" + vocab + "},\"merges\":[]}}";
}

// Needed by each weights case: if this tokenizer were refused, its error would come up in place of
// the expected one.
void write_usable_tokenizer(const fs::path &dir)
{
    write_file(dir / tokenizer_name, tokenizer_json(random_vocabulary(12)));
}

// A folder of a usable tokenizer.json and these bytes as its weights file.
std::function<void(const fs::path &)> weights_bytes(std::string bytes)
{
    // The closure owns the bytes, since it is called after the factory has returned. The tokenizer
    // and the weights file are written afresh on each call.
    return [bytes = std::move(bytes)](const fs::path &dir) {
        write_usable_tokenizer(dir);
        write_file(dir / weights_name, bytes);
    };
}

// ... and a weights file of this header and `data_size` zero bytes of data.
std::function<void(const fs::path &)> weights_header(const std::string &header, std::size_t data_size)
{
    // The file's bytes are composed here, while the table is being built; the headers and data are
    // tiny, so holding them costs little.
    return weights_bytes(safetensors_bytes(header, std::string(data_size, '\0')));
}

// ... and a weights file of the tensors `make` gives (made when the folder is written).
std::function<void(const fs::path &)> weights_tensors(std::function<std::vector<Tensor>()> make)
{
    // Keeps the recipe and not the tensors, so whole random models are not all held in memory
    // along with the table.
    return [make = std::move(make)](const fs::path &dir) {
        write_usable_tokenizer(dir);
        write_file(dir / weights_name, safetensors_bytes(make()));
    };
}

// Writes no weights file at all, so these cases also show that the tokenizer is refused before the
// weights are looked for.
std::function<void(const fs::path &)> tokenizer_text(std::string text)
{
    return [text = std::move(text)](const fs::path &dir) { write_file(dir / tokenizer_name, text); };
}

// A random model with its block count changed and the rest of the geometry at its defaults. Blocks
// are numbered from 0, so 15 blocks end at encoder.layers.14 and the first name missed is in
// encoder.layers.15.
std::vector<Tensor> random_blocks(int blocks)
{
    Geometry g;
    g.blocks = blocks;
    return random_model(g);
}

// The tiny random model's tensors that start with one of `prefixes`, in its order, without
// `left_out`.
std::vector<Tensor> random_part(const std::vector<std::string> &prefixes, const std::string &left_out = "")
{
    std::vector<Tensor> part;
    // The loop owns this freshly made model, so the tensors that are wanted can be moved out of it
    // instead of copied.
    for (Tensor &t : random_model(Geometry{})) {
        bool wanted = false;
        // The prefixes are plain text, so the ones used end in a dot: "encoder.layers.1" would
        // also take in layers 10 to 15.
        for (const std::string &p : prefixes)
            wanted = wanted || t.name.starts_with(p);
        if (wanted && t.name != left_out)
            part.push_back(std::move(t));
    }
    return part;
}

// The count is in bytes, not elements: 320 values of F32 need zeros(1280).
std::string zeros(std::size_t bytes)
{
    return std::string(bytes, '\0');
}

} // namespace

// Gives the message with each {dir} replaced by the real folder, so "{dir}/tokenizer.json: Is a
// directory" becomes "/tmp/m/tokenizer.json: Is a directory" for /tmp/m.
std::string MalformedCase::expected(const std::string &dir) const
{
    std::string text = message;
    // The search resumes after the inserted text, so a folder name that itself contains {dir} is
    // not expanded again and the loop ends. The 5 is the length of the placeholder.
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + dir.size()))
        text.replace(at, 5, dir);
    return text;
}

// Compares the whole text, unless the case is marked as a prefix. That is for errors that end in
// the JSON library's own wording, of which just the error number is fixed.
bool MalformedCase::matches(const std::string &dir, const std::string &error) const
{
    const std::string want = expected(dir);
    return prefix ? error.starts_with(want) : error == want;
}

std::vector<MalformedCase> malformed_cases()
{
    // The reader's messages put tensor names in quotes, while the model's messages further down
    // give them bare and use input_weight directly.
    const std::string w = "\"" + input_weight + "\"";
    const std::string tensor_w = "tensor " + w + " ";
    // A trailing true marks the message as a prefix. Byte strings with zeros in them are given an
    // explicit length, as they would otherwise end at the first zero. A weights file starts with
    // its header length as 8 little-endian bytes: 0x40 claims 64 bytes in a file of 10, and
    // 0x05F5E101 is 100000001, one past the limit. Apart from the flaw it is named for, a header
    // should be right, or an earlier check may answer: F32 with shape [2] needs 8 bytes, so
    // offsets [0,4] fail on size, while [0,8] over 4 bytes of data fail on the end.
    std::vector<MalformedCase> cases = {
        // The tokenizer (read first: these folders hold nothing else).
        {"tokenizer-missing", [](const fs::path &dir) { fs::create_directories(dir); },
         "{dir}/tokenizer.json: No such file or directory"},
        {"tokenizer-directory", [](const fs::path &dir) { fs::create_directories(dir / tokenizer_name); },
         "{dir}/tokenizer.json: Is a directory"},
        {"tokenizer-not-json", tokenizer_text("{\"model\":{\"vocab\":"), "[json.exception.parse_error.101] ", true},
        {"tokenizer-not-an-object", tokenizer_text("[\"<blk>\",\",\",\".\",\"?\"]"),
         "tokenizer.json has no vocabulary"},
        {"tokenizer-without-model", tokenizer_text("{\"vocab\":{\"<blk>\":0,\",\":1,\".\":2,\"?\":3}}"),
         "tokenizer.json has no vocabulary"},
        {"tokenizer-vocabulary-list",
         tokenizer_text("{\"model\":{\"vocab\":[[\"<blk>\",0],[\",\",0],[\".\",0],[\"?\",0]]}}"),
         "tokenizer.json has no vocabulary"},
        // An id the table would need 2^64 entries for: refused before anything is allocated.
        {"tokenizer-huge-id",
         tokenizer_text(raw_tokenizer("\"<blk>\":0,\",\":1,\".\":2,\"?\":3,\"\xE2\x96\x81"
                                      "far\":18446744073709551615")),
         "tokenizer.json names id 18446744073709551615 but has only 5 tokens"},
        {"tokenizer-id-past-allowance",
         tokenizer_text(raw_tokenizer("\"<blk>\":0,\",\":1,\".\":2,\"?\":3,\"\xE2\x96\x81"
                                      "far\":4101")),
         "tokenizer.json names id 4101 but has only 5 tokens"},
        // The punctuation the decoder needs.
        {"vocabulary-without-comma",
         tokenizer_text(tokenizer_json({"<blk>", ".", "?",
                                        "\xE2\x96\x81"
                                        "a"})),
         "the vocabulary has no \",\""},
        {"vocabulary-without-full-stop",
         tokenizer_text(tokenizer_json({"<blk>", ",", "?",
                                        "\xE2\x96\x81"
                                        "a"})),
         "the vocabulary has no \".\""},
        {"vocabulary-without-question-mark",
         tokenizer_text(tokenizer_json({"<blk>", ",", ".",
                                        "\xE2\x96\x81"
                                        "a"})),
         "the vocabulary has no \"?\""},

        // The weights file and the safetensors reader.
        {"weights-missing", [](const fs::path &dir) { write_usable_tokenizer(dir); },
         "{dir}/model.safetensors: No such file or directory"},
        {"weights-directory",
         [](const fs::path &dir) {
             write_usable_tokenizer(dir);
             // A directory takes the weights file's name, so the path exists but cannot be read as
             // a file.
             fs::create_directories(dir / weights_name);
         },
         "{dir}/model.safetensors: Is a directory"},
        {"weights-shorter-than-length", weights_bytes(std::string("\x01\0\0\0\0", 5)),
         invalid + "it is shorter than the 8 bytes of its header length"},
        {"header-too-long", weights_bytes(std::string("\x01\xE1\xF5\x05\0\0\0\0", 8)),
         invalid + "its header of 100000001 bytes is longer than the 100000000 a reader accepts"},
        {"header-past-end", weights_bytes(std::string("\x40\0\0\0\0\0\0\0{}", 10)),
         invalid + "its header of 64 bytes runs past the end of the file (10 bytes)"},
        {"header-not-json", weights_header("{\"a\":", 0),
         invalid + "its header is not JSON: [json.exception.parse_error.101] ", true},
        {"header-not-an-object", weights_header("[]", 0), invalid + "its header is not a JSON object"},
        {"metadata-not-an-object", weights_header("{\"__metadata__\":[]}", 0),
         invalid + "its __metadata__ is not an object"},
        {"metadata-value-not-text", weights_header("{\"__metadata__\":{\"format\":1}}", 0),
         invalid + "its __metadata__ value \"format\" is not a text"},
        {"tensor-not-an-object", weights_header("{" + entry(input_weight, "[]") + "}", 0),
         invalid + tensor_w + "is not an object"},
        {"tensor-without-dtype",
         weights_header("{" + entry(input_weight, "{\"shape\":[1],\"data_offsets\":[0,4]}") + "}", 4),
         invalid + tensor_w + "has no dtype"},
        {"tensor-unknown-dtype",
         weights_header("{" + entry(input_weight, "{\"dtype\":\"F12\",\"shape\":[1],\"data_offsets\":[0,4]}") + "}", 4),
         invalid + tensor_w + "has the unknown dtype F12"},
        {"tensor-without-shape",
         weights_header("{" + entry(input_weight, "{\"dtype\":\"F32\",\"data_offsets\":[0,4]}") + "}", 4),
         invalid + tensor_w + "has no shape"},
        {"tensor-negative-shape",
         weights_header("{" + entry(input_weight, "{\"dtype\":\"F32\",\"shape\":[-1],\"data_offsets\":[0,4]}") + "}",
                        4),
         invalid + tensor_w + "has a shape that is not a list of non-negative integers"},
        {"tensor-shape-too-large",
         weights_header(
             "{" + entry(input_weight, "{\"dtype\":\"F32\",\"shape\":[4294967296,4294967296],\"data_offsets\":[0,4]}") +
                 "}",
             4),
         invalid + tensor_w + "has a shape too large to address"},
        {"tensor-without-offsets",
         weights_header("{" + entry(input_weight, "{\"dtype\":\"F32\",\"shape\":[1]}") + "}", 4),
         invalid + tensor_w + "has no data_offsets pair"},
        {"tensor-offsets-descending",
         weights_header("{" + entry(input_weight, "{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[4,0]}") + "}", 4),
         invalid + tensor_w + "has data_offsets that are not an ascending pair of non-negative integers"},
        {"tensor-size-mismatch",
         weights_header("{" + entry(input_weight, "{\"dtype\":\"F32\",\"shape\":[2],\"data_offsets\":[0,4]}") + "}", 4),
         invalid + tensor_w + "holds 4 bytes but its dtype and shape need 8"},
        {"tensor-past-data",
         weights_header("{" + entry(input_weight, "{\"dtype\":\"F32\",\"shape\":[2],\"data_offsets\":[0,8]}") + "}", 4),
         invalid + tensor_w + "ends at byte 8 of data that has 4"},
        {"tensors-overlap",
         weights_header("{" + entry(input_weight, "{\"dtype\":\"F32\",\"shape\":[2],\"data_offsets\":[0,8]}") + "," +
                            entry(input_bias, "{\"dtype\":\"F32\",\"shape\":[2],\"data_offsets\":[4,12]}") + "}",
                        12),
         invalid + "tensor \"" + input_bias + "\" overlaps the tensor before it"},
        {"data-gap",
         weights_header("{" + entry(input_weight, "{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[4,8]}") + "}", 8),
         invalid + "bytes 0 to 4 of the data belong to no tensor"},
        {"data-left-over",
         weights_header("{" + entry(input_weight, "{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[0,4]}") + "}", 8),
         invalid + "bytes 4 to 8 of the data belong to no tensor"},
        {"element-type-unusable",
         weights_header("{" + entry(input_weight, "{\"dtype\":\"I8\",\"shape\":[2],\"data_offsets\":[0,2]}") + "}", 2),
         input_weight + " has the element type I8, which the model cannot use"},

        // The model's weights.
        {"weight-missing", weights_tensors([] {
             // Block 0 is complete but for one weight. Tensors outside these two prefixes are
             // absent too, so the expected text relies on the left-out weight being the first one
             // missed.
             return random_part({"encoder.input_linear.", "encoder.layers.0."},
                                "encoder.layers.0.self_attn.rel_pos_emb.weight");
         }),
         "missing weight encoder.layers.0.self_attn.rel_pos_emb.weight"},
        {"input-weight-one-dimension", weights_tensors([] {
             // 320 values of 4 bytes match the shape, so the file itself is well formed and the
             // refusal is about the number of dimensions.
             return std::vector<Tensor>{Tensor{input_weight, "F32", {320}, zeros(320 * 4)}};
         }),
         "internal error: encoder.input_linear.weight has 1 dimensions, not 2"},
        {"depthwise-kernel-two-dimensions", weights_tensors([] {
             // The input layer is present so that loading gets as far as the first block, where
             // the kernel has two dimensions in place of three.
             std::vector<Tensor> t = random_part({"encoder.input_linear."});
             t.push_back(hashed_tensor("encoder.layers.0.conv.depthwise_conv.weight", {8, 7}, 0.3));
             return t;
         }),
         "internal error: encoder.layers.0.conv.depthwise_conv.weight has 2 dimensions, not 3"},
        {"quantised-scales-empty", weights_tensors([] {
             // The weight's 16 × 40 words fill 2560 bytes. A {16, 0} shape needs no bytes, so the
             // empty data agrees with it and passes the file checks; the zero columns are what
             // must be refused.
             return std::vector<Tensor>{Tensor{input_weight, "U32", {16, 40}, zeros(16 * 40 * 4)},
                                        Tensor{"encoder.input_linear.scales", "F32", {16, 0}, ""},
                                        Tensor{"encoder.input_linear.biases", "F32", {16, 0}, ""}};
         }),
         "internal error: encoder.input_linear.scales is not a matrix of at least one column"},
        {"fifteen-blocks", weights_tensors([] { return random_blocks(15); }),
         "missing weight encoder.layers.15.conv.depthwise_conv.weight"},
        {"seventeen-blocks", weights_tensors([] { return random_blocks(17); }), not_granite},
        {"input-width-384", weights_tensors([] {
             std::vector<Tensor> t = random_model(Geometry{});
             // Replaces the first tensor, so this relies on random_model putting the input weight
             // first. Elsewhere in the list, the name would occur twice and a different error
             // would follow.
             t.front() = hashed_tensor(input_weight, {16, 384}, 0.05);
             return t;
         }),
         not_granite},
    };
    return cases;
}

} // namespace rv_models
