/* Embeds the ORT-format Silero model produced by the build (SILERO_VAD_ORT_PATH). */
    .section .rodata.silero_vad_onnx, "a"
    .global silero_vad_onnx
    .type silero_vad_onnx, @object
    .balign 16
silero_vad_onnx:
    .incbin SILERO_VAD_ORT_PATH
silero_vad_onnx_end:
    .size silero_vad_onnx, silero_vad_onnx_end - silero_vad_onnx

    .global silero_vad_onnx_len
    .type silero_vad_onnx_len, @object
    .balign 4
silero_vad_onnx_len:
    .long silero_vad_onnx_end - silero_vad_onnx
    .size silero_vad_onnx_len, 4

    .section .note.GNU-stack, "", @progbits
