// Feature bits of the opcode rows.  Core features are checked for the ARM
// table and the generic co-processor rows, co-processor features for the
// other co-processor rows; the Thumb and NEON tables are not checked.
#ifndef OPCODES_ARM_FEATURES_H
#define OPCODES_ARM_FEATURES_H

// Core.
#define F_V1 0x00000001u
#define F_V2 0x00000002u
#define F_V2S 0x00000004u
#define F_V3 0x00000008u
#define F_V3M 0x00000010u
#define F_V4 0x00000020u
#define F_V4T 0x00000040u
#define F_V5 0x00000080u
#define F_V5T 0x00000100u
#define F_V5EXP 0x00000200u
#define F_V5E 0x00000400u
#define F_V5J 0x00000800u
#define F_V6 0x00001000u
#define F_V6K 0x00002000u
#define F_V6Z 0x00004000u
#define F_V6T2 0x00008000u
#define F_DIV 0x00010000u
#define F_V6M 0x00020000u
#define F_BARRIER 0x00040000u
#define F_V7 0x00080000u
#define F_MP 0x00100000u
#define F_SEC 0x00200000u
#define F_ADIV 0x00400000u
#define F_VIRT 0x00800000u

// Co-processor.
#define F_XSCALE 0x00000001u
#define F_MAVERICK 0x00000002u
#define F_IWMMXT 0x00000004u
#define F_IWMMXT2 0x00000008u
#define F_FPA_V1 0x40000000u
#define F_FPA_V2 0x20000000u
#define F_MAVERICK_FPU 0x10000000u
#define F_VFP_V1xD 0x08000000u
#define F_VFP_V1 0x04000000u
#define F_VFP_V2 0x02000000u
#define F_VFP_V3xD 0x01000000u
#define F_VFP_V3 0x00800000u
#define F_NEON_V1 0x00400000u
#define F_VFP_D32 0x00200000u
#define F_VFP_FP16 0x00100000u
#define F_NEON_FMA 0x00080000u
#define F_VFP_FMA 0x00040000u

#endif  // OPCODES_ARM_FEATURES_H
