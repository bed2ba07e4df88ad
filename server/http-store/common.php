<?php
// What every command script of a Tellomar store shares: the store's root,
// the checks of a request and the form of a reply.
//
// A request names the current folder in "dir" (the store folder, "/", each
// folder entered, "/") and its check value in "k"; names of files and
// folders are plain names inside that folder. A reply is text in
// Windows-1251, one item a line; its first line is "1" on success, else "0"
// and the reason.
declare(strict_types=1);

ini_set('display_errors', '0');
ini_set('log_errors', '1');

// The folder under which the stores lie: the environment variable
// TELLOMAR_HTTP_STORE_ROOT, else "root" of config.php beside the scripts.
function store_root(): string
{
    $root = getenv('TELLOMAR_HTTP_STORE_ROOT');
    if (!is_string($root) || $root === '') {
        $root = '';
        $config = __DIR__ . '/config.php';
        if (is_file($config)) {
            $settings = require $config;
            if (is_array($settings) && isset($settings['root']) && is_string($settings['root'])) {
                $root = $settings['root'];
            }
        }
    }
    $real = $root === '' ? false : realpath($root);
    if ($real === false || !is_dir($real)) {
        fail('Store not configured');
    }
    return $real;
}

// The switch with which tests make the scripts answer wrongly (never set on
// a real server): "odd-hex" makes downloads answer an odd number of digits.
function test_answer(): string
{
    $mode = getenv('TELLOMAR_HTTP_STORE_TEST_ANSWER');
    return is_string($mode) ? $mode : '';
}

function to_ansi(string $text): string
{
    $converted = @iconv('UTF-8', 'CP1251//TRANSLIT', $text);
    return is_string($converted) ? $converted : (string)preg_replace('/[^\x20-\x7E]/', '?', $text);
}

function from_ansi(string $text): string
{
    $converted = @iconv('CP1251', 'UTF-8', $text);
    return is_string($converted) ? $converted : '';
}

// Sends the lines and ends the script.
function reply(array $lines): never
{
    header('Content-Type: text/plain; charset=windows-1251');
    foreach ($lines as $line) {
        echo to_ansi((string)$line), "\n";
    }
    exit;
}

function fail(string $reason): never
{
    reply(['0', $reason]);
}

// The check value of a folder path: the first eight hexadecimal digits of
// the SHA-1 digest of "Tellomar:" and the path, as a decimal number. The
// program computes the same.
function path_check(string $path): string
{
    return (string)hexdec(substr(sha1('Tellomar:' . $path), 0, 8));
}

// A name inside a folder: not empty, not "." or "..", no folder separator,
// no control character, valid UTF-8, at most 255 bytes.
function valid_name(mixed $name): bool
{
    return is_string($name) && $name !== '' && $name !== '.' && $name !== '..'
        && strlen($name) <= 255 && preg_match('/^[^\/\\\\\x00-\x1F]+$/u', $name) === 1;
}

function query_text(string $key): string
{
    $value = $_GET[$key] ?? '';
    if (!is_string($value)) {
        fail('Bad argument ' . $key);
    }
    return $value;
}

// The argument $key as a valid name; the request fails otherwise.
function name_arg(string $key): string
{
    $name = $_GET[$key] ?? null;
    if (!valid_name($name)) {
        fail('Name not allowed: ' . $key);
    }
    return $name;
}

// The current folder of the request, checked: its check value matches (a
// value anybody can compute: it guards against mistakes, not strangers),
// every part of it is a valid name, its first part names a store (a folder
// right under the stores' root, never the root itself), and with its links
// resolved it exists and lies inside that store's folder.
function current_folder(): string
{
    $root = store_root();
    $dir = query_text('dir');
    if (!hash_equals(path_check($dir), query_text('k'))) {
        fail('Wrong check value');
    }
    $parts = [];
    foreach (explode('/', $dir) as $part) {
        if ($part === '') {
            continue;
        }
        if (!valid_name($part)) {
            fail('Folder not allowed');
        }
        $parts[] = $part;
    }
    if (count($parts) === 0) {
        fail('Folder not allowed');
    }
    $store = realpath($root . '/' . $parts[0]);
    if ($store === false || !is_dir($store) || dirname($store) !== $root) {
        fail('Folder not found');
    }
    $real = realpath($root . '/' . implode('/', $parts));
    if ($real === false || !is_dir($real)) {
        fail('Folder not found');
    }
    if ($real !== $store && strncmp($real, $store . '/', strlen($store) + 1) !== 0) {
        fail('Folder not allowed');
    }
    clearstatcache();
    return $real;
}

// The path of a name inside the (checked) current folder for reading or
// writing: a link there is refused, whatever it points at.
function entry_path(string $folder, string $name): string
{
    $path = $folder . '/' . $name;
    if (is_link($path)) {
        fail('Link not allowed');
    }
    return $path;
}

// The argument $key as a valid name, its path in the current folder; a link
// is refused.
function entry_arg(string $folder, string $key): string
{
    return entry_path($folder, name_arg($key));
}

// The file of a POST request's part "uploadFile".
function uploaded_file(): string
{
    if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
        fail('POST expected');
    }
    $file = $_FILES['uploadFile'] ?? null;
    if (!is_array($file) || ($file['error'] ?? -1) !== UPLOAD_ERR_OK
        || !is_string($file['tmp_name'] ?? null) || !is_uploaded_file($file['tmp_name'])) {
        fail('No file received');
    }
    return $file['tmp_name'];
}

// The names of the folder's entries that are valid names and no links,
// sorted.
function folder_entries(string $folder): array
{
    $names = @scandir($folder);
    if ($names === false) {
        fail('Cannot list the folder');
    }
    return array_values(array_filter(
        $names,
        fn($name) => valid_name($name) && !is_link($folder . '/' . $name)
    ));
}
