#pragma once

// What LumoStreamingModel::decode_full asks of a key-term biaser: start afresh, add bonuses to
// one row of logits before a token is picked, and follow the token the decoder is fed next.
//
// The transcriber's key-term biaser implements it. A biaser that holds no key terms changes
// nothing: reset, apply and advance then do nothing. decode_full also takes a null biaser, which
// is what a transcriber without key terms passes. A biaser belongs to its caller and is used only
// inside the call it is passed to.
class TokenBiaser {
public:
    virtual ~TokenBiaser() = default;

    // Matching starts afresh.
    virtual void reset() = 0;
    // Adds bonuses to logits[0 .. vocab_size - 1] in place.
    virtual void apply(float *logits, int vocab_size) = 0;
    // Follows `token`, the next token the decoder is fed.
    virtual void advance(int token) = 0;
};
