// s3rver as the tests start it: `node --openssl-legacy-provider s3rver.js [--access-key ID]... <s3rver's options>`.
//
// s3rver answers a write once the last chunk has passed its digest, while the chunk is still on its way to the
// file, which it opened truncated: a test reading the object right after the answer (through nginx, as an app's
// feed is checked live) could find it empty or cut short. Here an object or part is written beside the buckets
// and renamed into place once it is whole and closed, and only then is the write answered, as a host answers.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { Readable, Transform } = require('stream');
const { pipeline } = require('stream/promises');

const s3rver = path.join(__dirname, '../../../tools/node/node_modules/s3rver');

// Access key IDs s3rver lets in besides its own "S3RVER" (it checks a request's key ID, not its signature).
const { DUMMY_ACCOUNT } = require(`${s3rver}/lib/models/account.js`);
for (let at = process.argv.indexOf('--access-key'); at !== -1; at = process.argv.indexOf('--access-key')) {
  DUMMY_ACCOUNT.createKeyPair(process.argv[at + 1], 'unchecked');
  process.argv.splice(at, 2);
}

const FilesystemStore = require(`${s3rver}/lib/stores/filesystem.js`);
let written = 0;

// Writes `content` (bytes or a stream) whole to `target`, returning its size and MD5. The file on its way lies in the
// data folder itself, where no bucket listing looks: a folder there would be a bucket, a plain file is not.
async function writeWhole(store, target, content) {
  await fs.promises.mkdir(path.dirname(target), { recursive: true });
  const partial = path.join(store.rootDirectory, `.${process.pid}-${(written += 1)}.partial`);
  const md5 = crypto.createHash('md5');
  let size = 0;
  try {
    await pipeline(
      Buffer.isBuffer(content) ? Readable.from([content]) : content,
      new Transform({
        transform(chunk, encoding, callback) {
          md5.update(chunk);
          size += chunk.length;
          callback(null, chunk);
        },
      }),
      fs.createWriteStream(partial),
    );
    await fs.promises.rename(partial, target);
  } catch (error) {
    await fs.promises.rm(partial, { force: true });
    throw error;
  }
  return { size, md5: md5.digest('hex') };
}

FilesystemStore.prototype.putObject = async function putObject(object) {
  const target = this.getResourcePath(object.bucket, object.key, 'object');
  const { size, md5 } = await writeWhole(this, target, object.content);
  await this.putMetadata(object.bucket, object.key, object.metadata, md5);
  return { size, md5 };
};

FilesystemStore.prototype.putPart = async function putPart(bucket, uploadId, partNumber, content) {
  const target = path.join(this.getResourcePath(bucket, undefined, 'uploads'), uploadId, partNumber.toString());
  const { size, md5 } = await writeWhole(this, target, content);
  await fs.promises.writeFile(`${target}.md5`, md5);
  return { size, md5 };
};

require(`${s3rver}/bin/s3rver.js`);
