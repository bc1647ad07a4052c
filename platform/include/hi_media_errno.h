/* Error codes of the media platform: 0xA0000000 | module << 16 |
 * level << 13 | reason. The encoder's "channel does not exist" is
 * therefore 0xA0078005 (module 7, level error, reason 5). Every failure
 * kind has its own reason, so a log line's code tells what went wrong. */
#ifndef PLATFORM_HI_MEDIA_ERRNO_H
#define PLATFORM_HI_MEDIA_ERRNO_H

#include "hi_common_types.h"

#define HI_ERR_APPID 0xA0000000u
#define HI_ERR_LEVEL_ERROR 4u

#define HI_DEF_ERR(mod, level, reason) \
    ((HI_S32)(HI_ERR_APPID | ((HI_U32)(mod) << 16) | ((HI_U32)(level) << 13) | (HI_U32)(reason)))

/* Reasons shared by every module. */
typedef enum {
    EN_ERR_INVALID_DEVID = 1, /* device number out of range */
    EN_ERR_INVALID_CHNID = 2, /* channel number out of range */
    EN_ERR_ILLEGAL_PARAM = 3, /* a value out of range or inconsistent */
    EN_ERR_EXIST = 4,         /* the unit is already created */
    EN_ERR_UNEXIST = 5,       /* the unit does not exist */
    EN_ERR_NULL_PTR = 6,      /* a required pointer is null */
    EN_ERR_NOT_CONFIG = 7,    /* started before it was configured */
    EN_ERR_NOT_SUPPORT = 8,   /* request not supported */
    EN_ERR_NOT_PERM = 9,      /* not allowed in the current state */
    EN_ERR_NOMEM = 12,        /* out of memory */
    EN_ERR_NOBUF = 13,        /* no free buffer */
    EN_ERR_BUF_EMPTY = 14,    /* nothing queued */
    EN_ERR_BUF_FULL = 15,     /* queue full */
    EN_ERR_SYS_NOTREADY = 16, /* system or buffers not initialised */
    EN_ERR_BADADDR = 17,      /* address unknown */
    EN_ERR_BUSY = 18,         /* unit in use */
} EN_ERR_CODE_E;

#define HI_ERR_SYS_NULL_PTR HI_DEF_ERR(HI_ID_SYS, HI_ERR_LEVEL_ERROR, EN_ERR_NULL_PTR)
#define HI_ERR_SYS_NOTREADY HI_DEF_ERR(HI_ID_SYS, HI_ERR_LEVEL_ERROR, EN_ERR_SYS_NOTREADY)
#define HI_ERR_SYS_NOT_PERM HI_DEF_ERR(HI_ID_SYS, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_PERM)
#define HI_ERR_SYS_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_SYS, HI_ERR_LEVEL_ERROR, EN_ERR_ILLEGAL_PARAM)
#define HI_ERR_SYS_BADADDR HI_DEF_ERR(HI_ID_SYS, HI_ERR_LEVEL_ERROR, EN_ERR_BADADDR)
#define HI_ERR_SYS_NOT_SUPPORT HI_DEF_ERR(HI_ID_SYS, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_SUPPORT)
#define HI_ERR_SYS_NOT_CONFIG HI_DEF_ERR(HI_ID_SYS, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_CONFIG)
#define HI_ERR_SYS_NOMEM HI_DEF_ERR(HI_ID_SYS, HI_ERR_LEVEL_ERROR, EN_ERR_NOMEM)

#define HI_ERR_VB_NULL_PTR HI_DEF_ERR(HI_ID_VB, HI_ERR_LEVEL_ERROR, EN_ERR_NULL_PTR)
#define HI_ERR_VB_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_VB, HI_ERR_LEVEL_ERROR, EN_ERR_ILLEGAL_PARAM)
#define HI_ERR_VB_NOT_CONFIG HI_DEF_ERR(HI_ID_VB, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_CONFIG)
#define HI_ERR_VB_NOT_PERM HI_DEF_ERR(HI_ID_VB, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_PERM)
#define HI_ERR_VB_NOTREADY HI_DEF_ERR(HI_ID_VB, HI_ERR_LEVEL_ERROR, EN_ERR_SYS_NOTREADY)
#define HI_ERR_VB_UNEXIST HI_DEF_ERR(HI_ID_VB, HI_ERR_LEVEL_ERROR, EN_ERR_UNEXIST)
#define HI_ERR_VB_NOMEM HI_DEF_ERR(HI_ID_VB, HI_ERR_LEVEL_ERROR, EN_ERR_NOMEM)

#endif
