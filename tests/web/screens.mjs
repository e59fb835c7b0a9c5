// The program's texts as a person reads them off the page's terminal, written out here apart
// from the program's own tables, so that a wrong byte in either shows as a difference.
export const kBanner = [
  'Демонстрация криптоалгоритма шифр Виженера',
  'Программа вполне рабочая, но ввиду того что',
  'шифр Виженера очень слаб, пользоваться ей не рекомендуется',
  '1 - генерация ключей',
  '2 - шифрование',
  '3 - дешифрование',
  '4 - выход',
];
export const kPrompt = 'Выберите режим работы: ';
export const kClosing = 'Работа закончена. Нажмите любую Enter';
export const kKeyIntroduction = 'Каких-либо ограничений на ключ не налагается, поэтому';
export const kKeyPrompt = 'просто введите строку латинскими буквами: ';
export const kKeyLabel = 'Ваш ключ: ';
export const kKeyStored = 'Ключ записан в файл v_key.txt';
export const kKeyFileMissing = 'Файл v_key.txt с ключем не найден';
export const kKeyLoaded = 'Ключ из файла v_key.txt загружен';
export const kPlaintextPrompt = 'Введите исходный текст, допустимы только латинские буквы: ';
export const kEncrypted = 'Шифрование выполнено. Шифротекст:';
export const kCiphertextStored = 'Шифротекст записан в файл v_cipher.txt';
export const kCiphertextFileMissing = 'Файл v_cipher.txt с шифротестом не найден';
export const kCiphertextLoaded = 'Шифротекст из файла v_cipher.txt загружен';
export const kDecrypted = 'Дешифрование выполнено. Исходный текст:';

// The lines of the key command after the menu answer 1, the key typed as `typed`.
export function keyCommand(typed, key) {
  return [kPrompt + '1', kKeyIntroduction, kKeyPrompt, typed, kKeyLabel + key, kKeyStored];
}

// The lines of the encryption after the menu answer 2.
export function encryption(typed, ciphertext) {
  return [kPrompt + '2', kKeyLoaded, kPlaintextPrompt, typed, kEncrypted, ciphertext,
          kCiphertextStored];
}

// The lines of the decryption after the menu answer 3.
export function decryption(plaintext) {
  return [kPrompt + '3', kKeyLoaded, kCiphertextLoaded, kDecrypted, plaintext];
}

// The 25 rows the terminal shows once the program has written `lines` from the top of a clear
// screen, the last of them unfinished: the last 25, as the screen scrolls, blank rows after.
export function screenOf(lines) {
  const rows = lines.slice(-25);
  while (rows.length < 25) rows.push('');
  return rows;
}
