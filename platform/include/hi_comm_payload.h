/* Payload types of coded video, shared by the encoder and the decoder. */
#ifndef PLATFORM_HI_COMM_PAYLOAD_H
#define PLATFORM_HI_COMM_PAYLOAD_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    PT_H264 = 96,
    PT_MJPEG = 1002,
} PAYLOAD_TYPE_E;

#ifdef __cplusplus
}
#endif

#endif
