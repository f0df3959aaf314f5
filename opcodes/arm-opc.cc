// The opcode tables, expanded from their row files.
#include "opcodes/arm-opc.h"

#include "opcodes/arm-features.h"

#define OPC(feature, value, mask, format) {feature, value, mask, format},

const arm_opcode32 arm_opcodes[] = {
#include "opcodes/arm-opc-arm.def"
    {0, 0, 0, nullptr}};

const arm_opcode16 thumb_opcodes[] = {
#include "opcodes/arm-opc-thumb.def"
    {0, 0, 0, nullptr}};

const arm_opcode32 thumb32_opcodes[] = {
#include "opcodes/arm-opc-thumb32.def"
    {0, 0, 0, nullptr}};

const arm_opcode32 coprocessor_opcodes[] = {
#include "opcodes/arm-opc-copro.def"
    {0, 0, 0, nullptr}};

const arm_opcode32 neon_opcodes[] = {
#include "opcodes/arm-opc-neon.def"
    {0, 0, 0, nullptr}};
