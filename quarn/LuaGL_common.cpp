// Enumerant names, the argument readers and the registration of the core `gl` table.
#include "LuaGL_common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "Brix/Base.h"

// Names are the GL_ macros of the system's OpenGL headers without their prefix; the
// values come from those headers at compile time.
#define E(name) {#name, GL_##name}
// Row order matters: when several names share a value, the first row holding it is the name that
// value-to-name lookups return. For example, TRUE precedes ONE, so a value both name answers
// "TRUE". A name that appears twice across this table and the later one stops the process when the
// maps are built.
const EnumerantRow EnumerantTable[] = {
    E(TRUE), E(FALSE), E(VERSION_1_1), E(ACCUM), E(LOAD), E(RETURN), E(MULT), E(ADD), E(NEVER),
    E(LESS), E(EQUAL), E(LEQUAL), E(GREATER), E(NOTEQUAL), E(GEQUAL), E(ALWAYS), E(POINTS),
    E(LINES), E(LINE_LOOP), E(LINE_STRIP), E(TRIANGLES), E(TRIANGLE_STRIP), E(TRIANGLE_FAN),
    E(QUADS), E(QUAD_STRIP), E(POLYGON), E(ZERO), E(ONE), E(SRC_COLOR), E(ONE_MINUS_SRC_COLOR),
    E(SRC_ALPHA), E(ONE_MINUS_SRC_ALPHA), E(DST_ALPHA), E(ONE_MINUS_DST_ALPHA), E(DST_COLOR),
    E(ONE_MINUS_DST_COLOR), E(SRC_ALPHA_SATURATE), E(CLIP_PLANE0), E(CLIP_PLANE1), E(CLIP_PLANE2),
    E(CLIP_PLANE3), E(CLIP_PLANE4), E(CLIP_PLANE5), E(BYTE), E(UNSIGNED_BYTE), E(SHORT),
    E(UNSIGNED_SHORT), E(INT), E(UNSIGNED_INT), E(FLOAT), E(2_BYTES), E(3_BYTES), E(4_BYTES),
    E(DOUBLE), E(NONE), E(FRONT_LEFT), E(FRONT_RIGHT), E(BACK_LEFT), E(BACK_RIGHT), E(FRONT),
    E(BACK), E(LEFT), E(RIGHT), E(FRONT_AND_BACK), E(AUX0), E(AUX1), E(AUX2), E(AUX3), E(NO_ERROR),
    E(INVALID_ENUM), E(INVALID_VALUE), E(INVALID_OPERATION), E(STACK_OVERFLOW), E(STACK_UNDERFLOW),
    E(OUT_OF_MEMORY), E(2D), E(3D), E(3D_COLOR), E(3D_COLOR_TEXTURE), E(4D_COLOR_TEXTURE),
    E(PASS_THROUGH_TOKEN), E(POINT_TOKEN), E(LINE_TOKEN), E(POLYGON_TOKEN), E(BITMAP_TOKEN),
    E(DRAW_PIXEL_TOKEN), E(COPY_PIXEL_TOKEN), E(LINE_RESET_TOKEN), E(EXP), E(EXP2), E(CW), E(CCW),
    E(COEFF), E(ORDER), E(DOMAIN), E(CURRENT_COLOR), E(CURRENT_INDEX), E(CURRENT_NORMAL),
    E(CURRENT_TEXTURE_COORDS), E(CURRENT_RASTER_COLOR), E(CURRENT_RASTER_INDEX),
    E(CURRENT_RASTER_TEXTURE_COORDS), E(CURRENT_RASTER_POSITION), E(CURRENT_RASTER_POSITION_VALID),
    E(CURRENT_RASTER_DISTANCE), E(POINT_SMOOTH), E(POINT_SIZE), E(POINT_SIZE_RANGE),
    E(POINT_SIZE_GRANULARITY), E(LINE_SMOOTH), E(LINE_WIDTH), E(LINE_WIDTH_RANGE),
    E(LINE_WIDTH_GRANULARITY), E(LINE_STIPPLE), E(LINE_STIPPLE_PATTERN), E(LINE_STIPPLE_REPEAT),
    E(LIST_MODE), E(MAX_LIST_NESTING), E(LIST_BASE), E(LIST_INDEX), E(POLYGON_MODE),
    E(POLYGON_SMOOTH), E(POLYGON_STIPPLE), E(EDGE_FLAG), E(CULL_FACE), E(CULL_FACE_MODE),
    E(FRONT_FACE), E(LIGHTING), E(LIGHT_MODEL_LOCAL_VIEWER), E(LIGHT_MODEL_TWO_SIDE),
    E(LIGHT_MODEL_AMBIENT), E(SHADE_MODEL), E(COLOR_MATERIAL_FACE), E(COLOR_MATERIAL_PARAMETER),
    E(COLOR_MATERIAL), E(FOG), E(FOG_INDEX), E(FOG_DENSITY), E(FOG_START), E(FOG_END), E(FOG_MODE),
    E(FOG_COLOR), E(DEPTH_RANGE), E(DEPTH_TEST), E(DEPTH_WRITEMASK), E(DEPTH_CLEAR_VALUE),
    E(DEPTH_FUNC), E(ACCUM_CLEAR_VALUE), E(STENCIL_TEST), E(STENCIL_CLEAR_VALUE), E(STENCIL_FUNC),
    E(STENCIL_VALUE_MASK), E(STENCIL_FAIL), E(STENCIL_PASS_DEPTH_FAIL), E(STENCIL_PASS_DEPTH_PASS),
    E(STENCIL_REF), E(STENCIL_WRITEMASK), E(MATRIX_MODE), E(NORMALIZE), E(VIEWPORT),
    E(MODELVIEW_STACK_DEPTH), E(PROJECTION_STACK_DEPTH), E(TEXTURE_STACK_DEPTH),
    E(MODELVIEW_MATRIX), E(PROJECTION_MATRIX), E(TEXTURE_MATRIX), E(ATTRIB_STACK_DEPTH),
    E(CLIENT_ATTRIB_STACK_DEPTH), E(ALPHA_TEST), E(ALPHA_TEST_FUNC), E(ALPHA_TEST_REF), E(DITHER),
    E(BLEND_DST), E(BLEND_SRC), E(BLEND), E(LOGIC_OP_MODE), E(LOGIC_OP), E(INDEX_LOGIC_OP),
    E(COLOR_LOGIC_OP), E(AUX_BUFFERS), E(DRAW_BUFFER), E(READ_BUFFER), E(SCISSOR_BOX),
    E(SCISSOR_TEST), E(INDEX_CLEAR_VALUE), E(INDEX_WRITEMASK), E(COLOR_CLEAR_VALUE),
    E(COLOR_WRITEMASK), E(INDEX_MODE), E(RGBA_MODE), E(DOUBLEBUFFER), E(STEREO), E(RENDER_MODE),
    E(PERSPECTIVE_CORRECTION_HINT), E(POINT_SMOOTH_HINT), E(LINE_SMOOTH_HINT),
    E(POLYGON_SMOOTH_HINT), E(FOG_HINT), E(TEXTURE_GEN_S), E(TEXTURE_GEN_T), E(TEXTURE_GEN_R),
    E(TEXTURE_GEN_Q), E(PIXEL_MAP_I_TO_I), E(PIXEL_MAP_S_TO_S), E(PIXEL_MAP_I_TO_R),
    E(PIXEL_MAP_I_TO_G), E(PIXEL_MAP_I_TO_B), E(PIXEL_MAP_I_TO_A), E(PIXEL_MAP_R_TO_R),
    E(PIXEL_MAP_G_TO_G), E(PIXEL_MAP_B_TO_B), E(PIXEL_MAP_A_TO_A), E(PIXEL_MAP_I_TO_I_SIZE),
    E(PIXEL_MAP_S_TO_S_SIZE), E(PIXEL_MAP_I_TO_R_SIZE), E(PIXEL_MAP_I_TO_G_SIZE),
    E(PIXEL_MAP_I_TO_B_SIZE), E(PIXEL_MAP_I_TO_A_SIZE), E(PIXEL_MAP_R_TO_R_SIZE),
    E(PIXEL_MAP_G_TO_G_SIZE), E(PIXEL_MAP_B_TO_B_SIZE), E(PIXEL_MAP_A_TO_A_SIZE),
    E(UNPACK_SWAP_BYTES), E(UNPACK_LSB_FIRST), E(UNPACK_ROW_LENGTH), E(UNPACK_SKIP_ROWS),
    E(UNPACK_SKIP_PIXELS), E(UNPACK_ALIGNMENT), E(PACK_SWAP_BYTES), E(PACK_LSB_FIRST),
    E(PACK_ROW_LENGTH), E(PACK_SKIP_ROWS), E(PACK_SKIP_PIXELS), E(PACK_ALIGNMENT), E(MAP_COLOR),
    E(MAP_STENCIL), E(INDEX_SHIFT), E(INDEX_OFFSET), E(RED_SCALE), E(RED_BIAS), E(ZOOM_X),
    E(ZOOM_Y), E(GREEN_SCALE), E(GREEN_BIAS), E(BLUE_SCALE), E(BLUE_BIAS), E(ALPHA_SCALE),
    E(ALPHA_BIAS), E(DEPTH_SCALE), E(DEPTH_BIAS), E(MAX_EVAL_ORDER), E(MAX_LIGHTS),
    E(MAX_CLIP_PLANES), E(MAX_TEXTURE_SIZE), E(MAX_PIXEL_MAP_TABLE), E(MAX_ATTRIB_STACK_DEPTH),
    E(MAX_MODELVIEW_STACK_DEPTH), E(MAX_NAME_STACK_DEPTH), E(MAX_PROJECTION_STACK_DEPTH),
    E(MAX_TEXTURE_STACK_DEPTH), E(MAX_VIEWPORT_DIMS), E(MAX_CLIENT_ATTRIB_STACK_DEPTH),
    E(SUBPIXEL_BITS), E(INDEX_BITS), E(RED_BITS), E(GREEN_BITS), E(BLUE_BITS), E(ALPHA_BITS),
    E(DEPTH_BITS), E(STENCIL_BITS), E(ACCUM_RED_BITS), E(ACCUM_GREEN_BITS), E(ACCUM_BLUE_BITS),
    E(ACCUM_ALPHA_BITS), E(NAME_STACK_DEPTH), E(AUTO_NORMAL), E(MAP1_COLOR_4), E(MAP1_INDEX),
    E(MAP1_NORMAL), E(MAP1_TEXTURE_COORD_1), E(MAP1_TEXTURE_COORD_2), E(MAP1_TEXTURE_COORD_3),
    E(MAP1_TEXTURE_COORD_4), E(MAP1_VERTEX_3), E(MAP1_VERTEX_4), E(MAP2_COLOR_4), E(MAP2_INDEX),
    E(MAP2_NORMAL), E(MAP2_TEXTURE_COORD_1), E(MAP2_TEXTURE_COORD_2), E(MAP2_TEXTURE_COORD_3),
    E(MAP2_TEXTURE_COORD_4), E(MAP2_VERTEX_3), E(MAP2_VERTEX_4), E(MAP1_GRID_DOMAIN),
    E(MAP1_GRID_SEGMENTS), E(MAP2_GRID_DOMAIN), E(MAP2_GRID_SEGMENTS), E(TEXTURE_1D), E(TEXTURE_2D),
    E(FEEDBACK_BUFFER_POINTER), E(FEEDBACK_BUFFER_SIZE), E(FEEDBACK_BUFFER_TYPE),
    E(SELECTION_BUFFER_POINTER), E(SELECTION_BUFFER_SIZE), E(TEXTURE_WIDTH), E(TEXTURE_HEIGHT),
    E(TEXTURE_COMPONENTS), E(TEXTURE_INTERNAL_FORMAT), E(TEXTURE_BORDER_COLOR), E(TEXTURE_BORDER),
    E(DONT_CARE), E(FASTEST), E(NICEST), E(LIGHT0), E(LIGHT1), E(LIGHT2), E(LIGHT3), E(LIGHT4),
    E(LIGHT5), E(LIGHT6), E(LIGHT7), E(AMBIENT), E(DIFFUSE), E(SPECULAR), E(POSITION),
    E(SPOT_DIRECTION), E(SPOT_EXPONENT), E(SPOT_CUTOFF), E(CONSTANT_ATTENUATION),
    E(LINEAR_ATTENUATION), E(QUADRATIC_ATTENUATION), E(COMPILE), E(COMPILE_AND_EXECUTE), E(CLEAR),
    E(AND), E(AND_REVERSE), E(COPY), E(AND_INVERTED), E(NOOP), E(XOR), E(OR), E(NOR), E(EQUIV),
    E(INVERT), E(OR_REVERSE), E(COPY_INVERTED), E(OR_INVERTED), E(NAND), E(SET), E(EMISSION),
    E(SHININESS), E(AMBIENT_AND_DIFFUSE), E(COLOR_INDEXES), E(MODELVIEW), E(PROJECTION), E(TEXTURE),
    E(COLOR), E(DEPTH), E(STENCIL), E(COLOR_INDEX), E(STENCIL_INDEX), E(DEPTH_COMPONENT), E(RED),
    E(GREEN), E(BLUE), E(ALPHA), E(RGB), E(RGBA), E(BGRA), E(LUMINANCE), E(LUMINANCE_ALPHA),
    E(BITMAP), E(POINT), E(LINE), E(FILL), E(RENDER), E(FEEDBACK), E(SELECT), E(FLAT), E(SMOOTH),
    E(KEEP), E(REPLACE), E(INCR), E(DECR), E(VENDOR), E(RENDERER), E(VERSION), E(EXTENSIONS), E(S),
    E(T), E(R), E(Q), E(MODULATE), E(DECAL), E(TEXTURE_ENV_MODE), E(TEXTURE_ENV_COLOR),
    E(TEXTURE_ENV), E(EYE_LINEAR), E(OBJECT_LINEAR), E(SPHERE_MAP), E(TEXTURE_GEN_MODE),
    E(OBJECT_PLANE), E(EYE_PLANE), E(NEAREST), E(LINEAR), E(NEAREST_MIPMAP_NEAREST),
    E(LINEAR_MIPMAP_NEAREST), E(NEAREST_MIPMAP_LINEAR), E(LINEAR_MIPMAP_LINEAR),
    E(TEXTURE_MAG_FILTER), E(TEXTURE_MIN_FILTER), E(TEXTURE_WRAP_S), E(TEXTURE_WRAP_T), E(CLAMP),
    E(REPEAT), E(POLYGON_OFFSET_FACTOR), E(POLYGON_OFFSET_UNITS), E(POLYGON_OFFSET_POINT),
    E(POLYGON_OFFSET_LINE), E(POLYGON_OFFSET_FILL), E(ALPHA4), E(ALPHA8), E(ALPHA12), E(ALPHA16),
    E(LUMINANCE4), E(LUMINANCE8), E(LUMINANCE12), E(LUMINANCE16), E(LUMINANCE4_ALPHA4),
    E(LUMINANCE6_ALPHA2), E(LUMINANCE8_ALPHA8), E(LUMINANCE12_ALPHA4), E(LUMINANCE12_ALPHA12),
    E(LUMINANCE16_ALPHA16), E(INTENSITY), E(INTENSITY4), E(INTENSITY8), E(INTENSITY12),
    E(INTENSITY16), E(R3_G3_B2), E(RGB4), E(RGB5), E(RGB8), E(RGB10), E(RGB12), E(RGB16), E(RGBA2),
    E(RGBA4), E(RGB5_A1), E(RGBA8), E(RGB10_A2), E(RGBA12), E(RGBA16), E(TEXTURE_RED_SIZE),
    E(TEXTURE_GREEN_SIZE), E(TEXTURE_BLUE_SIZE), E(TEXTURE_ALPHA_SIZE), E(TEXTURE_LUMINANCE_SIZE),
    E(TEXTURE_INTENSITY_SIZE), E(PROXY_TEXTURE_1D), E(PROXY_TEXTURE_2D), E(TEXTURE_PRIORITY),
    E(TEXTURE_RESIDENT), E(TEXTURE_BINDING_1D), E(TEXTURE_BINDING_2D), E(VERTEX_ARRAY),
    E(NORMAL_ARRAY), E(COLOR_ARRAY), E(INDEX_ARRAY), E(TEXTURE_COORD_ARRAY), E(EDGE_FLAG_ARRAY),
    E(VERTEX_ARRAY_SIZE), E(VERTEX_ARRAY_TYPE), E(VERTEX_ARRAY_STRIDE), E(NORMAL_ARRAY_TYPE),
    E(NORMAL_ARRAY_STRIDE), E(COLOR_ARRAY_SIZE), E(COLOR_ARRAY_TYPE), E(COLOR_ARRAY_STRIDE),
    E(INDEX_ARRAY_TYPE), E(INDEX_ARRAY_STRIDE), E(TEXTURE_COORD_ARRAY_SIZE),
    E(TEXTURE_COORD_ARRAY_TYPE), E(TEXTURE_COORD_ARRAY_STRIDE), E(EDGE_FLAG_ARRAY_STRIDE),
    E(VERTEX_ARRAY_POINTER), E(NORMAL_ARRAY_POINTER), E(COLOR_ARRAY_POINTER),
    E(INDEX_ARRAY_POINTER), E(TEXTURE_COORD_ARRAY_POINTER), E(EDGE_FLAG_ARRAY_POINTER), E(V2F),
    E(V3F), E(C4UB_V2F), E(C4UB_V3F), E(C3F_V3F), E(N3F_V3F), E(C4F_N3F_V3F), E(T2F_V3F),
    E(T4F_V4F), E(T2F_C4UB_V3F), E(T2F_C3F_V3F), E(T2F_N3F_V3F), E(T2F_C4F_N3F_V3F),
    E(T4F_C4F_N3F_V4F), E(EXT_vertex_array), E(EXT_bgra), E(EXT_paletted_texture),
    E(VERTEX_ARRAY_EXT), E(NORMAL_ARRAY_EXT), E(COLOR_ARRAY_EXT), E(INDEX_ARRAY_EXT),
    E(TEXTURE_COORD_ARRAY_EXT), E(EDGE_FLAG_ARRAY_EXT), E(VERTEX_ARRAY_SIZE_EXT),
    E(VERTEX_ARRAY_TYPE_EXT), E(VERTEX_ARRAY_STRIDE_EXT), E(VERTEX_ARRAY_COUNT_EXT),
    E(NORMAL_ARRAY_TYPE_EXT), E(NORMAL_ARRAY_STRIDE_EXT), E(NORMAL_ARRAY_COUNT_EXT),
    E(COLOR_ARRAY_SIZE_EXT), E(COLOR_ARRAY_TYPE_EXT), E(COLOR_ARRAY_STRIDE_EXT),
    E(COLOR_ARRAY_COUNT_EXT), E(INDEX_ARRAY_TYPE_EXT), E(INDEX_ARRAY_STRIDE_EXT),
    E(INDEX_ARRAY_COUNT_EXT), E(TEXTURE_COORD_ARRAY_SIZE_EXT), E(TEXTURE_COORD_ARRAY_TYPE_EXT),
    E(TEXTURE_COORD_ARRAY_STRIDE_EXT), E(TEXTURE_COORD_ARRAY_COUNT_EXT),
    E(EDGE_FLAG_ARRAY_STRIDE_EXT), E(EDGE_FLAG_ARRAY_COUNT_EXT), E(VERTEX_ARRAY_POINTER_EXT),
    E(NORMAL_ARRAY_POINTER_EXT), E(COLOR_ARRAY_POINTER_EXT), E(INDEX_ARRAY_POINTER_EXT),
    E(TEXTURE_COORD_ARRAY_POINTER_EXT), E(EDGE_FLAG_ARRAY_POINTER_EXT), E(BGR_EXT), E(BGRA_EXT),
    E(COLOR_INDEX1_EXT), E(COLOR_INDEX2_EXT), E(COLOR_INDEX4_EXT), E(COLOR_INDEX8_EXT),
    E(COLOR_INDEX12_EXT), E(COLOR_INDEX16_EXT), E(PHONG_WIN), E(PHONG_HINT_WIN),
    E(FOG_SPECULAR_TEXTURE_WIN), E(CURRENT_BIT), E(POINT_BIT), E(LINE_BIT), E(POLYGON_BIT),
    E(POLYGON_STIPPLE_BIT), E(PIXEL_MODE_BIT), E(LIGHTING_BIT), E(FOG_BIT), E(DEPTH_BUFFER_BIT),
    E(ACCUM_BUFFER_BIT), E(STENCIL_BUFFER_BIT), E(VIEWPORT_BIT), E(TRANSFORM_BIT), E(ENABLE_BIT),
    E(COLOR_BUFFER_BIT), E(HINT_BIT), E(EVAL_BIT), E(LIST_BIT), E(TEXTURE_BIT), E(SCISSOR_BIT),
    E(ALL_ATTRIB_BITS), E(CLIENT_PIXEL_STORE_BIT), E(CLIENT_VERTEX_ARRAY_BIT),
    E(CLIENT_ALL_ATTRIB_BITS), E(VERTEX_SHADER), E(FRAGMENT_SHADER), E(SHADER_TYPE),
    E(DELETE_STATUS), E(COMPILE_STATUS), E(LINK_STATUS), E(VALIDATE_STATUS), E(DRAW_FRAMEBUFFER),
    E(READ_FRAMEBUFFER), E(FRAMEBUFFER), E(RENDERBUFFER), E(DEPTH_ATTACHMENT),
    E(STENCIL_ATTACHMENT), E(DEPTH_STENCIL_ATTACHMENT), E(COLOR_ATTACHMENT0), E(COLOR_ATTACHMENT1),
    E(COLOR_ATTACHMENT2), E(COLOR_ATTACHMENT3), E(FRAMEBUFFER_COMPLETE),
    E(FRAMEBUFFER_INCOMPLETE_ATTACHMENT), E(DEPTH_COMPONENT16),
};
// The row count is taken from the array itself, so adding or removing a row needs no other change.
const int kNumEnumerants = sizeof(EnumerantTable) / sizeof(EnumerantTable[0]);

// Names of later OpenGL versions that the texture-unit, buffer, blend-equation and attribute
// functions take. Scripts may name them like any other; value-to-name answers keep to the
// table above, so no function answers with a name it did not answer with before.
const EnumerantRow kLaterEnumerants[] = {
    E(TEXTURE0), E(TEXTURE1), E(TEXTURE2), E(TEXTURE3), E(TEXTURE4), E(TEXTURE5), E(TEXTURE6),
    E(TEXTURE7), E(TEXTURE8), E(TEXTURE9), E(TEXTURE10), E(TEXTURE11), E(TEXTURE12), E(TEXTURE13),
    E(TEXTURE14), E(TEXTURE15), E(ACTIVE_TEXTURE), E(MAX_TEXTURE_UNITS),
    E(MAX_TEXTURE_IMAGE_UNITS), E(MAX_COMBINED_TEXTURE_IMAGE_UNITS), E(ARRAY_BUFFER),
    E(ELEMENT_ARRAY_BUFFER), E(ARRAY_BUFFER_BINDING), E(ELEMENT_ARRAY_BUFFER_BINDING),
    E(STREAM_DRAW), E(STATIC_DRAW), E(DYNAMIC_DRAW), E(STREAM_READ), E(STATIC_READ),
    E(DYNAMIC_READ), E(STREAM_COPY), E(STATIC_COPY), E(DYNAMIC_COPY), E(FUNC_ADD),
    E(FUNC_SUBTRACT), E(FUNC_REVERSE_SUBTRACT), E(MIN), E(MAX), E(BLEND_EQUATION_RGB),
    E(BLEND_EQUATION_ALPHA), E(SHADING_LANGUAGE_VERSION), E(MAX_VERTEX_ATTRIBS), E(HALF_FLOAT),
    E(CURRENT_PROGRAM), E(TEXTURE_BASE_LEVEL), E(TEXTURE_MAX_LEVEL),
};
#undef E
// Only name-to-value lookups read these rows.
const int kNumLaterEnumerants = sizeof(kLaterEnumerants) / sizeof(kLaterEnumerants[0]);

namespace {

// Ordered maps of the whole table, built once per process and kept to its end.
std::map<std::string, GLenum, std::less<>>* gNameToValue = nullptr;
// Both pointers stay null until BuildEnumerantMaps runs. They then point at that function's static
// maps, and each lookup tests them to decide whether to build first.
std::map<GLenum, const char*>* gValueToName = nullptr;

// Scripts pass the same few interned strings over and over (gl.Begin("QUADS") in a
// loop); remembering where a script string's bytes were saves the map search. A slot
// is trusted only when the bytes still spell the cached name, so a reused address
// cannot give a wrong value.
struct EnumCacheSlot {
  // Address of the script string's bytes when the slot was filled; it is compared by identity
  // only.
  const char* text = nullptr;
  // Byte length of that string, so a shorter or longer string at the same address misses.
  size_t length = 0;
  // Points at the map's own key, which lives as long as the map, so the byte check never reads the
  // script's memory.
  const char* name = nullptr;
  // The GL value the name maps to, returned on a hit.
  GLenum value = 0;
};
// Direct-mapped: each address picks exactly one slot, and filling it overwrites whatever name was
// cached there.
EnumCacheSlot gEnumCache[128];

// Mixes two ranges of the address bits and keeps 7 bits, giving a slot index from 0 to 127.
inline EnumCacheSlot& CacheSlotFor(const char* text) {
  uintptr_t p = reinterpret_cast<uintptr_t>(text);
  return gEnumCache[(p >> 4 ^ p >> 11) & 127];
}

// Shared result buffer for BinaryStringFromMask: 16 digits plus the terminator. Each call
// overwrites the text returned by the previous one.
char gMaskText[17];

}  // namespace

// Idempotent: after the first call the maps exist and it returns at once. Both table arrays feed
// name-to-value, but only the first feeds value-to-name.
void BuildEnumerantMaps() {
  if (gNameToValue) return;
  static std::map<std::string, GLenum, std::less<>> name_to_value;
  static std::map<GLenum, const char*> value_to_name;
  auto add_name = [&](const EnumerantRow& row) {
    // emplace does not replace an existing key, so a repeated name fails here. The process logs
    // the name and aborts rather than keep two meanings for one name.
    if (!name_to_value.emplace(row.name, row.value).second) {
      LOG("what what %s\n", row.name);
      abort();
    }
  };
  for (int i = 0; i < kNumEnumerants; ++i) {
    add_name(EnumerantTable[i]);
    value_to_name.emplace(EnumerantTable[i].value, EnumerantTable[i].name);  // the first name of a value
  }
  for (const EnumerantRow& row : kLaterEnumerants) add_name(row);
  // The pointers are set only after both maps are complete, because every lookup treats a non-null
  // gNameToValue as meaning the maps are ready.
  gNameToValue = &name_to_value;
  gValueToName = &value_to_name;
}

// The transparent comparator lets the map search a string_view directly, so a piece of a longer
// string is looked up without copying it. An unknown name gives kNoEnumName.
GLenum EnumValue(const char* name, size_t length) {
  if (!gNameToValue) BuildEnumerantMaps();
  auto it = gNameToValue->find(std::string_view(name, length));
  return it == gNameToValue->end() ? kNoEnumName : it->second;
}

// Unknown values give the literal "ENUM_ERROR" rather than null, so callers can push the result
// directly.
const char* EnumName(GLenum value) {
  if (!gValueToName) BuildEnumerantMaps();
  auto it = gValueToName->find(value);
  return it == gValueToName->end() ? "ENUM_ERROR" : it->second;
}

// Reads a name, or several names joined by commas, and ORs their values. For example,
// "COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT" gives both bits together.
GLenum EnumFromArgument(lua_State* L, int index) {
  size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  // lua_tolstring returns null for anything that is neither a string nor a number. A number
  // argument is converted in place to its text and then treated as a name.
  if (!text) return kNoEnumName;
  if (!gNameToValue) BuildEnumerantMaps();
  EnumCacheSlot& slot = CacheSlotFor(text);
  // Cache hit only when the address, the length and the bytes all agree. A different string that
  // happens to reuse a cached address fails the memcmp and falls through to the full parse.
  if (slot.text == text && slot.length == length && memcmp(slot.name, text, length) == 0)
    return slot.value;

  GLenum accumulated = 0;
  size_t start = 0;    // first character of the current piece
  size_t search = 0;   // where its terminating comma may be
  // Trace for "A,B" (length 3): the first search finds the comma at 1, so the piece is "A"; start
  // becomes 2 and search 3. Since 3 is not below the length, no comma is sought, the piece "B"
  // runs to the end, and the result is A|B.
  for (;;) {
    // The guard keeps memchr from being given a start past the end, which happens when a comma is
    // the last character.
    const char* comma = search < length
        ? static_cast<const char*>(memchr(text + search, ',', length - search)) : nullptr;
    size_t end = comma ? static_cast<size_t>(comma - text) : length;
    GLenum value = EnumValue(text + start, end - start);
    if (!comma) {
      if (value != kNoEnumName) {
        // Only a lone name with no commas is cached. Comma lists are parsed every time.
        if (start == 0) {  // a single whole name: remember it
          auto it = gNameToValue->find(std::string_view(text, length));
          slot.text = text;
          slot.length = length;
          // The key is found again so the slot points at bytes owned by the map, not by the Lua
          // string.
          slot.name = it->first.c_str();
          slot.value = value;
        }
        // Unknown middle pieces were simply skipped, so a known last piece still returns whatever
        // was gathered.
        return accumulated | value;
      }
      // When the last piece is unknown, the earlier known pieces still count. kNoEnumName is
      // returned only when none of the pieces were known.
      return accumulated != 0 ? accumulated : kNoEnumName;
    }
    // Unknown pieces before a comma contribute nothing and raise no error.
    if (value != kNoEnumName) accumulated |= value;
    // The character right after a comma always belongs to the next piece.
    start = end + 1;
    search = start + 1;
  }
}

// Reads the string as a binary number with the first character as the highest bit. For example,
// "1010" has length 4, so its '1's land on bits 3 and 1, giving 10.
uint32_t MaskFromBinaryString(const char* text) {
  size_t length = strlen(text);
  uint32_t mask = 0;
  size_t digits = 0;
  for (const char* p = text; *p && digits < length; ++p) {
    if (*p != '0' && *p != '1') continue;
    // The bit is counted from the full string length. Positions of 32 or more are dropped by the
    // check below, so only the last 32 digits can set bits.
    size_t bit = length - 1 - digits;
    if (*p == '1' && bit < 32) mask |= 1u << bit;
    ++digits;
  }
  return mask;
}

// Writes the low 16 bits, highest first; mask 0x00FF gives "0000000011111111". Higher bits are
// ignored, and the returned pointer is overwritten by the next call.
const char* BinaryStringFromMask(uint32_t mask) {
  for (int i = 0; i < 16; ++i) gMaskText[i] = (mask >> (15 - i)) & 1 ? '1' : '0';
  gMaskText[16] = '\0';
  return gMaskText;
}

// A string argument is read as binary digits; anything else goes through lua_tonumber, where
// non-numbers become 0.
GLuint MaskFromArgument(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING) return MaskFromBinaryString(lua_tostring(L, index));
  return static_cast<GLuint>(TruncNumber(lua_tonumber(L, index)));
}

// ----- Table readers -----

namespace {

// Turns a negative stack index into an absolute one, so later pushes do not shift what it refers
// to. With 5 values on the stack, -1 becomes 5. Pseudo-indices at or below LUA_REGISTRYINDEX are
// left as they are.
inline int AbsIndex(lua_State* L, int index) {
  return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// Converts a Lua number to the element type. Integer types pass through TruncNumber before the
// cast.
template <typename T> T FromNumber(double d);
template <> GLdouble FromNumber<GLdouble>(double d) { return d; }
template <> GLfloat FromNumber<GLfloat>(double d) { return static_cast<GLfloat>(d); }
template <> GLint FromNumber<GLint>(double d) { return static_cast<GLint>(TruncNumber(d)); }
template <> GLuint FromNumber<GLuint>(double d) { return static_cast<GLuint>(TruncNumber(d)); }
template <> GLshort FromNumber<GLshort>(double d) { return static_cast<GLshort>(TruncNumber(d)); }
template <> GLushort FromNumber<GLushort>(double d) { return static_cast<GLushort>(TruncNumber(d)); }
// The byte is reached through a 16-bit unsigned value rather than a direct cast from the truncated
// number.
template <> GLubyte FromNumber<GLubyte>(double d) {
  return static_cast<GLubyte>(static_cast<uint16_t>(TruncNumber(d)));
}

// Fills out with entries 1..n of the table, where n is the table's length. Entries are read raw,
// without metamethods, and a non-number entry becomes 0. The stack is left as it was, and the
// count is returned.
template <typename T>
int ReadArrayOf(lua_State* L, int index, std::vector<T>* out) {
  index = AbsIndex(L, index);
  // lua_objlen gives the table's border, so holes can shorten the count.
  int n = static_cast<int>(lua_objlen(L, index));
  out->assign(n, T());
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, index, i);
    (*out)[i - 1] = FromNumber<T>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  return n;
}

template <typename T>
int ReadRowsOf(lua_State* L, int index, int* row_length, std::vector<T>* out) {
  index = AbsIndex(L, index);
  out->clear();
  *row_length = 0;
  int n = static_cast<int>(lua_objlen(L, index));
  // An empty outer table also fails here, because entry 1 is nil.
  lua_rawgeti(L, index, 1);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return -1;
  }
  int m = static_cast<int>(lua_objlen(L, -1));
  lua_pop(L, 1);
  // Rows longer than m are cut to m entries, and shorter rows read nil, which becomes 0.
  out->assign(static_cast<size_t>(n) * m, T());
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, index, i);
    // Any row that is not a table makes the whole read fail with -1 and an empty vector.
    // row_length stays 0 in that case.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      out->clear();
      return -1;
    }
    for (int j = 1; j <= m; ++j) {
      lua_rawgeti(L, -1, j);
      (*out)[static_cast<size_t>(i - 1) * m + (j - 1)] = FromNumber<T>(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  *row_length = m;
  return n;
}

}  // namespace

int ReadArray(lua_State* L, int index, std::vector<GLdouble>* out) { return ReadArrayOf(L, index, out); }
int ReadArray(lua_State* L, int index, std::vector<GLfloat>* out) { return ReadArrayOf(L, index, out); }
int ReadArray(lua_State* L, int index, std::vector<GLint>* out) { return ReadArrayOf(L, index, out); }
int ReadArray(lua_State* L, int index, std::vector<GLuint>* out) { return ReadArrayOf(L, index, out); }
int ReadArray(lua_State* L, int index, std::vector<GLshort>* out) { return ReadArrayOf(L, index, out); }
int ReadArray(lua_State* L, int index, std::vector<GLushort>* out) { return ReadArrayOf(L, index, out); }
int ReadArray(lua_State* L, int index, std::vector<GLubyte>* out) { return ReadArrayOf(L, index, out); }

// Each entry becomes 1 or 0 by Lua truth: only nil and false give 0, so the number 0 gives 1.
int ReadBoolArray(lua_State* L, int index, std::vector<GLboolean>* out) {
  index = AbsIndex(L, index);
  int n = static_cast<int>(lua_objlen(L, index));
  out->assign(n, GL_FALSE);
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, index, i);
    (*out)[i - 1] = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
  }
  return n;
}

int ReadRows(lua_State* L, int index, int* row_length, std::vector<GLdouble>* out) {
  return ReadRowsOf(L, index, row_length, out);
}
int ReadRows(lua_State* L, int index, int* row_length, std::vector<GLfloat>* out) {
  return ReadRowsOf(L, index, row_length, out);
}
int ReadRows(lua_State* L, int index, int* row_length, std::vector<GLubyte>* out) {
  return ReadRowsOf(L, index, row_length, out);
}

// Expects the target table on top of the stack. The value is pushed, so the table sits at -2, and
// rawseti pops the value, leaving the stack as it was.
void SetArrayEntry(lua_State* L, int key, double value) {
  lua_pushnumber(L, value);
  lua_rawseti(L, -2, key);
}

// luaL_error unwinds out of the C function, so callers may treat this as never returning.
void GlArgError(lua_State* L, const char* function) {
  luaL_error(L, "incorrect argument to function 'gl.%s'", function);
  abort();  // not reached: luaL_error does not return
}

// Checks arguments first through last inclusive and raises the gl error at the first that fails.
void RequireNumbers(lua_State* L, const char* function, int first, int last) {
  for (int i = first; i <= last; ++i)
    if (!IsNumberArg(L, i)) GlArgError(L, function);
}

void RequireTexts(lua_State* L, const char* function, int first, int last) {
  for (int i = first; i <= last; ++i)
    if (!IsTextArg(L, i)) GlArgError(L, function);
}

void GlStringArgError(lua_State* L, const char* function) {
  luaL_error(L, "incorrect string argument to function 'gl.%s'", function);
  abort();
}

bool gGlArraysKnown = false;
int gGlArraysFrame = 0;
bool gGlInsideBegin = false;

// Returns 0 when no System exists.
int GlFrameCount() {
  System* s = system();
  return s ? s->GetFrameCount() : 0;
}

// kinds holds one letter per argument, starting at 1. 'e' means a name that must be known, 'E' a
// name that may be unknown, 's' any text, 'n' a number, 'm' a mask, 'b' a boolean and 't' a table;
// any other letter accepts anything. For example, "en" fits gl.X("QUADS", 3).
bool GlArgs(lua_State* L, const char* function, const char* kinds, GLenum* enums,
            GlArrayEffect effect) {
  // This runs before any argument is checked, so it happens even when the call then raises an
  // error.
  if (effect == kMayChangeArrays) ForgetClientArrays();
  int i = 1;
  // All type checks finish before any name is looked up, so a wrong type is always reported ahead
  // of an unknown name.
  for (const char* k = kinds; *k; ++k, ++i) {
    bool ok;
    switch (*k) {
      case 'e': case 'E': case 's': ok = IsTextArg(L, i); break;
      case 'n': ok = IsNumberArg(L, i); break;
      case 'm': ok = IsMaskArg(L, i); break;
      case 'b': ok = IsBoolArg(L, i); break;
      case 't': ok = IsTableArg(L, i); break;
      default: ok = true; break;
    }
    if (!ok) GlArgError(L, function);
  }
  bool unknown = false;
  i = 1;
  for (const char* k = kinds; *k; ++k, ++i) {
    if (*k != 'e' && *k != 'E') continue;
    GLenum value = EnumFromArgument(L, i);
    if (*k == 'e' && value == kNoEnumName) unknown = true;
    // enums is indexed by argument position minus one. It must therefore have room for as many
    // entries as kinds has letters, although only the 'e' and 'E' positions are written.
    if (enums) enums[i - 1] = value;
  }
  // The string error is raised only after every name has been stored. An unknown 'E' name is
  // stored as kNoEnumName without an error.
  if (unknown) GlStringArgError(L, function);
  return GlLive();
}

// ----- Pixel transfers -----

PixelStore ReadPixelStore(bool pack) {
  // Reads the six row, skip, alignment and image settings for either the pack side or the unpack
  // side.
  PixelStore s;
  glGetIntegerv(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, &s.row_length);
  glGetIntegerv(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS, &s.skip_rows);
  glGetIntegerv(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS, &s.skip_pixels);
  glGetIntegerv(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, &s.alignment);
  glGetIntegerv(pack ? GL_PACK_IMAGE_HEIGHT : GL_UNPACK_IMAGE_HEIGHT, &s.image_height);
  glGetIntegerv(pack ? GL_PACK_SKIP_IMAGES : GL_UNPACK_SKIP_IMAGES, &s.skip_images);
  return s;
}

// Sets the same six settings that ReadPixelStore reads, so a read followed by this write restores
// a state exactly.
void WritePixelStore(bool pack, const PixelStore& s) {
  glPixelStorei(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, s.row_length);
  glPixelStorei(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS, s.skip_rows);
  glPixelStorei(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS, s.skip_pixels);
  glPixelStorei(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, s.alignment);
  glPixelStorei(pack ? GL_PACK_IMAGE_HEIGHT : GL_UNPACK_IMAGE_HEIGHT, s.image_height);
  glPixelStorei(pack ? GL_PACK_SKIP_IMAGES : GL_UNPACK_SKIP_IMAGES, s.skip_images);
}

namespace {
// Row to row in bytes for rows of `pixels` pixels (OpenGL's rule: rows are padded to the
// alignment unless a component is at least that large; bitmaps are always padded).
double RowStride(double pixels, int bits_per_pixel, int component_bytes, int alignment) {
  // For 3 pixels of 24 bits at component size 1 and alignment 4: 9 bytes, padded to 12. A 10-pixel
  // bitmap is 2 bytes, padded to 4. With 4-byte components and alignment 4, the size is left
  // unpadded.
  double bytes = std::ceil(pixels * bits_per_pixel / 8);
  // An alignment below 1 is treated as 1, which keeps the division meaningful.
  double a = alignment < 1 ? 1 : alignment;
  if (component_bytes < a || bits_per_pixel == 1) bytes = std::ceil(bytes / a) * a;
  return bytes;
}
}  // namespace

// Any format not listed, including RGBA, BGRA and unrecognized values, counts as 4 components.
int FormatComponents(GLenum format) {
  switch (format) {
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX: case GL_DEPTH_COMPONENT:
      return 1;
    case GL_LUMINANCE_ALPHA: case GL_RG:
      return 2;
    case GL_RGB: case GL_BGR:
      return 3;
    default:
      return 4;
  }
}

// The GL state is queried only when every dimension is positive. An empty transfer makes no GL
// calls.
PixelTransfer::PixelTransfer(bool pack, int width, int height, int depth, int bits_per_pixel,
                             int component_bytes)
    : PixelTransfer(pack, width > 0 && height > 0 && depth > 0 ? ReadPixelStore(pack) : PixelStore(),
                    width, height, depth, bits_per_pixel, component_bytes) {}

// Works out two layouts. The script's layout is the one described by the current pixel-store
// settings. The compact layout is tightly packed rows that are copied to or from that script
// layout. Negative store values are treated as 0.
PixelTransfer::PixelTransfer(bool pack, const PixelStore& script, int width, int height, int depth,
                             int bits_per_pixel, int component_bytes)
    : pack_(pack) {
  // A zero or negative size returns before empty_ is cleared, so Begin and the destructor touch no
  // GL state.
  if (width <= 0 || height <= 0 || depth <= 0) return;
  empty_ = false;
  height_ = height;
  depth_ = depth;
  script_ = script;
  auto nonneg = [](GLint v) { return v < 0 ? 0.0 : double(v); };
  bool bitmap = bits_per_pixel == 1;
  // Bitmaps may start inside a byte: whole bytes of the skip move into the copy, the bits
  // left over stay a skip of the compact layout.
  int bit_skip = bitmap ? static_cast<int>(nonneg(script_.skip_pixels)) % 8 : 0;
  // Bitmap example: skip_pixels 13 and width 10 give a bit_skip of 5 and 15 row pixels. The whole
  // byte of the skip (13/8 = 1) moves into the source offset below.
  double row_pixels = double(width) + bit_skip;
  compact_ = script_;
  // Row length 0 makes GL use the width itself. Bitmaps instead name their row length, since it
  // includes the leftover bit skip.
  compact_.row_length = bitmap ? static_cast<GLint>(row_pixels) : 0;
  compact_.skip_rows = 0;
  compact_.skip_pixels = bit_skip;
  compact_.image_height = 0;
  compact_.skip_images = 0;
  double compact_stride = RowStride(row_pixels, bits_per_pixel, component_bytes, script_.alignment);
  double total = compact_stride * height * depth;
  double row_bytes = std::ceil(row_pixels * bits_per_pixel / 8);
  // A transfer over the limit returns before compact_bytes_ is set, so Gather, Scatter and Begin
  // do nothing for it.
  if (total > double(kMaxPixelTransferBytes) || row_pixels > 2147483647.0) return;  // too large
  row_bytes_ = static_cast<size_t>(row_bytes);
  compact_stride_ = static_cast<size_t>(compact_stride);
  compact_bytes_ = static_cast<size_t>(total);

  // For RGB bytes, width 3, alignment 4, skip_rows 2 and skip_pixels 1, the stride is 12. The
  // first row then starts at 2*12 + 3 = 27 bytes.
  double script_row_pixels = script_.row_length > 0 ? script_.row_length : width;
  script_stride_ = RowStride(script_row_pixels, bits_per_pixel, component_bytes, script_.alignment);
  double rows_per_image = script_.image_height > 0 ? script_.image_height : height;
  script_image_ = rows_per_image * script_stride_;
  double skip_bytes = bitmap ? std::floor(nonneg(script_.skip_pixels) / 8)
                             : nonneg(script_.skip_pixels) * bits_per_pixel / 8;
  script_first_ = nonneg(script_.skip_rows) * script_stride_ + skip_bytes;
  // Skipped images count only for 3D transfers, matching GL's use of that setting.
  if (depth > 1) script_first_ += nonneg(script_.skip_images) * script_image_;
}

// Copies each script-layout row of row_bytes_ into its compact slot at (z*height +
// r)*compact_stride_. The compact buffer must hold compact_bytes_, and its padding bytes are left
// untouched.
void PixelTransfer::Gather(const uint8_t* source, size_t source_bytes, uint8_t* compact) const {
  if (compact_bytes_ == 0) return;
  for (int z = 0; z < depth_; ++z) {
    for (int r = 0; r < height_; ++r) {
      double at = script_first_ + z * script_image_ + r * script_stride_;
      if (at >= double(source_bytes)) break;  // later rows lie further on
      size_t from = static_cast<size_t>(at);
      // A row that runs past the source is cut at its end instead of being skipped.
      size_t n = std::min(row_bytes_, source_bytes - from);
      memcpy(compact + (size_t(z) * height_ + r) * compact_stride_, source + from, n);
    }
  }
}

// The reverse of Gather: compact rows go back to their script positions. Bytes of out between
// rows, and rows past out_bytes, are left as they were.
void PixelTransfer::Scatter(const uint8_t* compact, uint8_t* out, size_t out_bytes) const {
  if (compact_bytes_ == 0) return;
  for (int z = 0; z < depth_; ++z) {
    for (int r = 0; r < height_; ++r) {
      double at = script_first_ + z * script_image_ + r * script_stride_;
      if (at >= double(out_bytes)) break;
      size_t to = static_cast<size_t>(at);
      size_t n = std::min(row_bytes_, out_bytes - to);
      memcpy(out + to, compact + (size_t(z) * height_ + r) * compact_stride_, n);
    }
  }
}

// Switches GL to the compact layout for the transfer call that follows. It records that a switch
// happened so the destructor can restore the script's settings.
void PixelTransfer::Begin() {
  if (empty_ || compact_bytes_ == 0) return;
  WritePixelStore(pack_, compact_);
  applied_ = true;
}

// Restores only when Begin changed the settings, so an object that never began leaves GL state
// alone.
PixelTransfer::~PixelTransfer() {
  if (applied_) WritePixelStore(pack_, script_);
}

// The maps are built before any gl function can run. The second luaL_register finds the gl table
// the first one created and adds to it. The gl table is left on the stack.
void OpenGlTable(lua_State* L) {
  BuildEnumerantMaps();
  luaL_register(L, "gl", kGlFunctionsFirst);
  lua_pop(L, 1);
  luaL_register(L, "gl", kGlFunctionsSecond);
}
