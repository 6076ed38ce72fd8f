// Whole templates for the property tests: layers of every kind with random valid fields, written
// from the layer's type apart from the readers, so that a reader that drops a field shows.
import fc from "fast-check";
import type { Template, TemplateLayer, TemplateLayerType } from "./model";

// JSON has no -0: a stored -0 comes back as 0.
const num = fc.double({ min: -4000, max: 4000, noNaN: true }).map((n) => (n === 0 ? 0 : n));
const text = fc.oneof(
  fc.string({ unit: "grapheme", maxLength: 12 }),
  fc.constantFrom("الرب راعيّ", "سبحوا الرب\nيا جميع الأمم", "Ⲭⲣⲓⲥⲧⲟⲥ ⲁϥⲧⲱⲛϥ", ""),
);
const colour = fc.oneof(
  fc.integer({ min: 0, max: 0xffffff }).map((n) => `#${n.toString(16).padStart(6, "0")}`),
  fc.integer({ min: 0, max: 0xffffffff }).map((n) => `#${n.toString(16).padStart(8, "0")}`),
  fc.constantFrom("rgba(0,0,0,0.8)", "white", "linear-gradient(90deg, #000000 0%, #ff0000 100%)"),
);
const address = fc.constantFrom("/images/a.jpg", "https://example.org/b.png", "/m/خلفية.mp4", "");
const fontFamily = fc.constantFrom("Tajawal", "Amiri", "Noto Naskh Arabic", "Antonio");

/** The fields every layer may carry. */
const common = {
  locked: fc.boolean(),
  x: num,
  y: num,
  w: num,
  h: num,
  rotation: num,
  opacity: fc.double({ min: 0, max: 1, noNaN: true }).map((n) => (n === 0 ? 0 : n)),
};

const BY_KIND: Record<TemplateLayerType, Record<string, fc.Arbitrary<unknown>>> = {
  background: {
    bgType: fc.constantFrom("color", "gradient", "image", "video"),
    bgColor: colour,
    bgGradientFrom: colour,
    bgGradientTo: colour,
    bgUrl: address,
  },
  text: {
    isDynamic: fc.boolean(),
    dynamicSource: fc.constantFrom("current", "next", "previous", "reference"),
    staticText: text,
    liturgyLanguage: fc.constantFrom("arabic", "coptic", "copticArabic", "english"),
    fontFamily,
    fontSize: fc.integer({ min: 8, max: 300 }),
    fontWeight: fc.constantFrom("normal", "bold"),
    fontStyle: fc.constantFrom("normal", "italic"),
    color: colour,
    textAlign: fc.constantFrom("left", "center", "right"),
    textVerticalAlign: fc.constantFrom("top", "middle", "bottom"),
    fontAutoScale: fc.boolean(),
    textOutlineWidth: num,
    textOutlineColor: colour,
    textOutlinePosition: fc.constantFrom("outside", "center", "inside"),
    textShadowColor: colour,
    textShadowOffsetX: num,
    textShadowOffsetY: num,
    textShadowBlur: num,
  },
  image: {
    imageUrl: address,
    imageFit: fc.constantFrom("contain", "cover"),
    imageOpacity: num,
    imageOutlineWidth: num,
    imageOutlineColor: colour,
    imageShadowColor: colour,
    imageShadowOffsetX: num,
    imageShadowOffsetY: num,
    imageShadowBlur: num,
  },
  video: {
    videoUrl: address,
    videoFit: fc.constantFrom("contain", "cover", "fill"),
    videoLoop: fc.boolean(),
    videoMuted: fc.boolean(),
    videoOpacity: num,
  },
  shape: {
    shapeKind: fc.constantFrom("circle", "triangle", "line"),
    fill: colour,
    strokeColor: colour,
    strokeWidth: num,
  },
};

const KINDS = Object.keys(BY_KIND) as TemplateLayerType[];

/** A layer of this kind; each optional field present or absent. */
export function layerOf(type: TemplateLayerType): fc.Arbitrary<TemplateLayer> {
  return fc.record(
    {
      id: fc.string({ minLength: 1, maxLength: 6 }),
      type: fc.constant(type),
      name: text,
      visible: fc.boolean(),
      ...common,
      ...BY_KIND[type],
    },
    { requiredKeys: ["id", "type", "name", "visible"] },
  ) as fc.Arbitrary<TemplateLayer>;
}

/** One layer of every kind and a few more, in a random order, their ids unique. */
const layers: fc.Arbitrary<TemplateLayer[]> = fc
  .tuple(fc.tuple(...KINDS.map(layerOf)), fc.array(fc.oneof(...KINDS.map(layerOf)), { maxLength: 3 }), fc.nat())
  .map(([each, more, turn]) => {
    const all = [...each, ...more];
    const k = turn % all.length;
    return [...all.slice(k), ...all.slice(0, k)].map((l, i) => ({ ...l, id: `${l.id}-${i}` }));
  });

export const wholeTemplate: fc.Arbitrary<Template> = fc.record(
  {
    id: fc.string({ minLength: 1, maxLength: 6 }),
    name: text,
    defaultImageUrl: address,
    mergeMissingLanguage: fc.boolean(),
    layers,
  },
  { requiredKeys: ["id", "name", "defaultImageUrl", "layers"] },
);

/** A list of whole templates, their ids unique. */
export const wholeTemplates = (minLength = 1): fc.Arbitrary<Template[]> =>
  fc
    .array(wholeTemplate, { minLength, maxLength: 3 })
    .map((list) => list.map((t, i) => ({ ...t, id: `tpl-${t.id}-${i}` })));

/** A visible text layer named by its id, with `extra` over it. */
export const layer = (id: string, extra: Partial<TemplateLayer>): TemplateLayer => ({
  id,
  name: id,
  visible: true,
  type: "text",
  ...extra,
});
