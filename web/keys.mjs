// keys.mjs - the browser's keys as a PC keyboard sends them.
// Owns: the table from KeyboardEvent.code to set-1 make codes (extended keys send their base
// code), the same keys the native window passes to the show's keyboard.
const letters = 'QWERTYUIOP'.split('').map((c, i) => [`Key${c}`, 0x10 + i])
    .concat('ASDFGHJKL'.split('').map((c, i) => [`Key${c}`, 0x1E + i]))
    .concat('ZXCVBNM'.split('').map((c, i) => [`Key${c}`, 0x2C + i]));
const digits = '123456789'.split('').map((c, i) => [`Digit${c}`, 0x02 + i]);
const functionKeys = Array.from({ length: 10 }, (_, i) => [`F${i + 1}`, 0x3B + i]);

const scanCodes = new Map([
    ...letters, ...digits, ...functionKeys,
    ['Escape', 0x01], ['Digit0', 0x0B], ['Minus', 0x0C], ['Equal', 0x0D], ['Backspace', 0x0E],
    ['Tab', 0x0F], ['Enter', 0x1C], ['NumpadEnter', 0x1C], ['ControlLeft', 0x1D],
    ['ControlRight', 0x1D], ['ShiftLeft', 0x2A], ['ShiftRight', 0x36], ['AltLeft', 0x38],
    ['AltRight', 0x38], ['Space', 0x39], ['F11', 0x57], ['F12', 0x58], ['ArrowUp', 0x48],
    ['ArrowLeft', 0x4B], ['ArrowRight', 0x4D], ['ArrowDown', 0x50],
]);

// The make code of a key, or 0 for a key the PC keyboard has not.
export function scanCodeOf(code) {
    return scanCodes.get(code) ?? 0;
}
